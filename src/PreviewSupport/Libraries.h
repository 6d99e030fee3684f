// The frames and presets libraries that the preview dialog opens for a host call, and the
// library-path setting that places the frames library.
#pragma once

#include <cstdint>
#include <string>

class QVDatabase;
class QVPresetsDatabase;

// Opens whichever library is not open yet: the frames library at the library-path setting (its
// default place when the setting is empty) and the presets library at its default place. An open
// waits a few seconds at most for another process's lock. A library that fails to open stays
// absent and is left as it is; the alert "Could not open the file" names it once in a host call
// (callNumber, HostCall::number), and the call's later opens do not try it again. Nothing is
// raised.
void OpenLibraries(uint32_t callNumber);
// The frames library's folder cannot be had in this host call (the user has been told why): the
// call's opens leave that library absent, unless it is open already, and report nothing more.
void SkipFramesLibrary(uint32_t callNumber);

// The process-wide libraries, open from the first OpenLibraries on for as long as the plug-in is
// loaded; null while absent (a library that could not be opened is treated as empty).
QVDatabase* FramesLibrary();
QVPresetsDatabase* PresetsLibrary();
// Closes both libraries and forgets their failures; the next OpenLibraries opens them again
// (after the library moved).
void CloseLibraries();

// The frames library's file closes, and its object stays: whoever holds the library (the browser,
// its helpers, the presets rebuild) keeps a valid one, which answers as a closed library until it
// opens again. The library move closes it so while it copies the file.
void CloseFramesLibraryFile();
// Opens the frames library again in its own object, at the library-path setting (a library that
// was never opened opens as OpenLibraries opens it), and makes its folder the base of relative
// frame paths: 0, or the code of the open that failed, the library then left closed. The presets
// library stays as it is.
int32_t ReopenFramesLibrary(uint32_t callNumber);

// The library-path setting: the full path of the frames library file, or empty for its default
// place. The preferences set it when they load, and save it. A setting that differs from the
// last (the library moved) ends a stand-in.
const std::string& LibraryPathSetting();
void SetLibraryPathSetting(std::string path);
// The place the frames library opens at in this host call when the setting cannot serve (its
// volume is away, it is no full path); the setting stays as the user left it. Empty: the setting
// serves. A frames library open at another place is closed at the next OpenLibraries and opened
// at the place now in use. Set once in a host call (callNumber, HostCall::number): the user is
// asked about the place once a call.
void SetLibraryStandIn(std::string path, uint32_t callNumber);
// Whether the place was chosen in this host call already.
bool LibraryPlaceChosenIn(uint32_t callNumber);
// Where the frames library opens: the stand-in, else the setting.
const std::string& LibraryPathInUse();
