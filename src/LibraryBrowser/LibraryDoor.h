// The editor's door to the library browser (LibraryWindow), made by the preview dialog when its
// window opens: the browser itself is built the first time it is asked for, and goes with the
// door when the dialog's window closes.
#pragma once

#include <memory>

#include "LibraryWindow.h"

class PresetsDatabaseBuilder;
class PreviewEditor;
class QVDatabase;
struct HostCall;

std::unique_ptr<LibraryWindow> MakeLibraryWindow(HostCall& call, PreviewEditor& editor, QVDatabase* frames,
                                                 QVDatabase* presets, PresetsDatabaseBuilder* presetsBuilder);
