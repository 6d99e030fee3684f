// Every code the plug-in raises or shows has a text in the plug-in's resources: an alert dialog of
// its id, or a string of its id (shown through the generic message alert). The codes are read from
// the sources themselves, so that a code added without its text fails here: every ErrorCode
// constant in 1..32511, every number handed straight to an alert or a throw, and every string id
// the code loads by name (StringIds.h).
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "../EndToEnd/EndToEndSupport.h"
#include "ErrorCodes.h"
#include "Utf.h"

namespace {

enum class Need { AlertText, String };

struct Raised {
    Need need = Need::AlertText;
    std::vector<std::string> where;  // "name (file)" of each place that names the code
};

// The codes the sources name, by code.
std::map<int, Raised> CodesInSources(const std::filesystem::path& sources) {
    // A constant of the code type, initialised with a number.
    const std::regex constant(R"(constexpr\s+ErrorCode\s+(\w+)\s*=\s*(\d+)\s*;)");
    // A number given as the id of an alert or as a thrown code.
    const std::regex alertLiteral(R"(\b(?:Alert|RunModalDialog|ShowAlertDialog)\s*\([^,()]*,\s*(\d+)\s*[,)])");
    const std::regex firstArgumentLiteral(R"(\b(?:AlertOverDialog|THROW_IF_ERROR|ThrowIfError)\s*\(\s*(\d+)\s*[,)])");
    // A string id the code loads by name.
    const std::regex stringId(R"(constexpr\s+int\s+(\w+)\s*=\s*(\d+)\s*;)");

    std::map<int, Raised> codes;
    const auto note = [&](int code, Need need, const std::string& where) {
        if (code < 1 || code >= Err::ShowNoAlertFrom) return;
        Raised& raised = codes[code];
        if (need == Need::String) raised.need = Need::String;
        raised.where.push_back(where);
    };
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sources)) {
        const std::filesystem::path& path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".h" && path.extension() != ".cpp")) continue;
        const std::string file = path.filename().string();
        const bool stringIds = file == "StringIds.h";
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, constant)) note(std::stoi(m[2]), Need::AlertText, m[1].str() + " (" + file + ")");
            if (std::regex_search(line, m, alertLiteral)) note(std::stoi(m[1]), Need::AlertText, "alert (" + file + ")");
            if (std::regex_search(line, m, firstArgumentLiteral)) note(std::stoi(m[1]), Need::AlertText, "raised (" + file + ")");
            if (stringIds && std::regex_search(line, m, stringId)) note(std::stoi(m[2]), Need::String, m[1].str() + " (" + file + ")");
        }
    }
    return codes;
}

TEST(AlertTexts, EveryCodeTheSourcesRaiseHasItsTextInThePlugIn) {
    const std::string plugin = endtoend::BinPath("Quorvel.8bf");
    const HMODULE module = LoadLibraryExW(Utf8ToUtf16(plugin).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << plugin;
    const std::map<int, Raised> codes = CodesInSources(endtoend::SourcePath("src"));

    // The walk sees the codes: those of the kit and of the components alike.
    for (const int code : {Err::HostUnsupported, Err::ResourceMissing, ErrorCode{16004}, ErrorCode{16012},
                           ErrorCode{18018}, ErrorCode{18019}, ErrorCode{20005}, ErrorCode{20009}})
        EXPECT_TRUE(codes.count(code)) << code << " is not seen in the sources";

    for (const auto& [code, raised] : codes) {
        const bool dialog = FindResourceW(module, MAKEINTRESOURCEW(code), reinterpret_cast<LPCWSTR>(RT_DIALOG)) != nullptr;
        wchar_t text[256] = {};
        const bool string = LoadStringW(module, static_cast<UINT>(code), text, 256) > 0;
        const bool found = raised.need == Need::String ? string : dialog || string;
        std::string names;
        for (const std::string& where : raised.where) names += " " + where;
        EXPECT_TRUE(found) << code << " has no " << (raised.need == Need::String ? "string" : "alert or string") << ":" << names;
    }
    FreeLibrary(module);
}

}  // namespace
