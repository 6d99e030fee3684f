// The libraries a host call opens (PreviewSupport's Libraries) as the library move sees them. The
// preview dialog points the library at a new folder through its filter, which also carries the
// stack's frame paths along; without a filter the move points the library-path setting there and
// opens the libraries again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "MoveProgressDialog.h"

class OpenLibrariesSwitch final : public LibrarySwitch {
public:
    using PointFunction = std::function<void(std::string_view folder)>;
    // callNumber: the host call the libraries are opened in (HostCall::number).
    explicit OpenLibrariesSwitch(uint32_t callNumber, PointFunction pointAt = {});

    std::string FramesLibraryFile() override;
    void CloseFramesLibrary() override;
    void ReopenFramesLibrary() override;
    void PointAt(std::string_view folder) override;
    // Through the process's preferences, saved at once.
    bool WritePreferences(std::string_view moveUnderway) override;
    // The categories file and the presets library, which open at their own places whatever the
    // library's.
    std::vector<std::string> FilesKeptInPlace() override;

private:
    // The name of the frames library's file: the setting's, else the default name.
    std::string FileName() const;

    uint32_t callNumber_;
    PointFunction pointAt_;
};
