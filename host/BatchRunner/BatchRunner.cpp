/*
 * Runs the host as an outside batch runner. TakeBatchJobOption first strips --batch-job and an
 * optional .qvq path from the arguments. RunAsBatchRunner fills a heap BatchJob from that file or
 * the defaults, hands its address to the session with the dialog forced on, and hooks afterCall.
 * If the start call leaves runRequested at 1, GoThroughFiles loads the plug-in module, steps each
 * source file through its progress window, logs each output name and shows the summary. After the
 * session the job is read back, its parameter copy freed, and everything reported.
 */
#include "BatchRunner.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "BatchFolders.h"
#include "BatchSettings.h"
#include "QuorvelBatchEntries.h"
#include "QuorvelHostCore/TextConversion.h"

namespace qvhost {
namespace {

// Compares the last four characters case-insensitively, so "a.QVQ" matches; anything shorter than
// four characters cannot match.
bool EndsWithQvq(const std::string& text) {
    if (text.size() < 4) return false;
    std::string tail = text.substr(text.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".qvq";
}

// The settings of a batch settings file, read as the dialog's Load... reads one: a file larger
// than the dialog takes is refused, so is one that is no batch settings file.
bool ReadSettingsFile(const std::string& path, BatchSettings& settings, std::string& error) {
    const std::wstring wide = Widen(path);
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot open the batch settings file " + path;
        return false;
    }
    LARGE_INTEGER size{};
    std::vector<uint8_t> bytes;
    // A negative size or one above kMaxFileBytes is refused before any buffer is sized. An empty
    // file skips ReadFile and leaves the decision to settings.Load.
    bool read = GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
                static_cast<uint64_t>(size.QuadPart) <= BatchSettings::kMaxFileBytes;
    if (read) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        // A short read counts as a failure, so Load never sees a partial file.
        read = bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                                 got == bytes.size());
    }
    // The handle is closed before either outcome is reported, so every path after the open
    // releases it.
    CloseHandle(file);
    if (!read) {
        error = "the batch settings file " + path + " is not read: it is larger than " +
                std::to_string(BatchSettings::kMaxFileBytes) + " bytes, or cannot be read";
        return false;
    }
    if (!settings.Load(bytes)) {
        error = "the batch settings file " + path +
                " is refused: it is no XML property list with a dictionary at its root whose values all read (a"
                " number that is not finite or does not fit 64 bits is refused with the file)";
        return false;
    }
    return true;
}

// The image files of a folder, by name; its subfolders and links are not walked.
std::vector<std::string> ImagesOf(const std::string& folder) {
    std::vector<std::string> names;
    // An empty folder name yields no files without running a search.
    if (folder.empty()) return names;
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW(Widen(AppendPathStep(folder, "*")).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        // Directories and reparse points are skipped, so only plain files in this one folder are
        // considered.
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        // The images the plug-in's batch dialog counts when it accepts a source folder.
        if (IsBatchImageName(Narrow(found.cFileName))) names.push_back(AppendPathStep(folder, Narrow(found.cFileName)));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    // Sorting by full path makes the processing order, and so each file's serial index, the same
    // on every run whatever order the search returned.
    std::sort(names.begin(), names.end());
    return names;
}

std::string FileNameOf(const std::string& path) {
    // Either separator ends the directory part, so "C:\a/b.jpg" gives "b.jpg"; a path with no
    // separator is returned whole.
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string OutputExtension(const BatchSettings& settings, const std::string& name) {
    switch (settings.FileType) {
        case BatchSettings::kPsd: return ".psd";
        case BatchSettings::kTiff: return ".tif";
        case BatchSettings::kJpeg: return ".jpg";
        // Other file types keep the source's last extension with its dot: "x.tar.gz" gives ".gz",
        // and a name without a dot gets no extension.
        default: {
            const size_t dot = name.rfind('.');
            return dot == std::string::npos ? std::string() : name.substr(dot);
        }
    }
}

// The settings naming the index-th file of the run: each serial number counts on from its text,
// printed again to the text's width (a runner's business: the record itself never counts).
BatchSettings ForFile(const BatchSettings& settings, int32_t index) {
    BatchSettings named = settings;
    for (size_t i = 0; i < named.CountBatchNamings(); ++i) {
        BatchSettings::BatchNaming* element = named.GetBatchNamingAt(i);
        if (element->NamingType != BatchSettings::BatchNaming::kSerialNumber || element->NamingText.empty()) continue;
        const std::string& text = element->NamingText;
        // Only all-digit texts no longer than kMaxSerialDigits are counted on; others are left
        // unchanged, which also keeps stoull from throwing.
        if (text.size() > BatchSettings::kMaxSerialDigits ||
            !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // For example, "007" at index 5 gives 12, padded back to "012"; "99" at index 1 gives
        // "100", which is wider than the text and is not cut.
        std::string digits = std::to_string(std::stoull(text) + static_cast<uint64_t>(index));
        if (digits.size() < text.size()) digits.insert(0, text.size() - digits.size(), '0');
        element->NamingText = digits;
    }
    return named;
}

// The plug-in's entries for a runner, found in the module the runner loaded itself.
struct RunnerEntries : QuorvelBatchEntryTable {
    // The module is freed in the destructor; copying is deleted so it is freed exactly once.
    HMODULE module = nullptr;

    RunnerEntries() = default;
    RunnerEntries(const RunnerEntries&) = delete;
    RunnerEntries& operator=(const RunnerEntries&) = delete;
    ~RunnerEntries() {
        if (module) FreeLibrary(module);
    }

    bool Load(const std::string& pluginPath, std::string& error) {
        if (pluginPath.empty()) {
            error = "the runner's windows are the plug-in file's: a run without one has none";
            return false;
        }
        module = LoadLibraryW(Widen(pluginPath).c_str());
        if (!module) {
            error = "cannot load " + pluginPath + " for the runner's windows";
            return false;
        }
        // Find fills the table's entries from the module and returns the name of the first export
        // it lacks, or null when all are present.
        if (const char* missing = Find(module)) {
            error = std::string("the plug-in exports no ") + missing;
            return false;
        }
        return true;
    }
};

class RunLog {
public:
    // CREATE_ALWAYS replaces any earlier log. If the open fails, Line drops every line silently
    // and the summary gets no log path.
    explicit RunLog(std::string path) : path_(std::move(path)) {
        file_ = CreateFileW(Widen(path_).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;
    ~RunLog() {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }
    bool Open() const { return file_ != INVALID_HANDLE_VALUE; }
    void Line(const std::string& text) {
        if (!Open()) return;
        const std::string line = text + "\r\n";
        DWORD written = 0;
        WriteFile(file_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }

private:
    std::string path_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

std::string RunLogPath() {
    wchar_t folder[MAX_PATH + 1] = {};
    // GetTempPathW returns 0 on failure, leaving the base empty so the log name stands alone. The
    // process id keeps concurrent runners from sharing a log.
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    const std::string base = length ? Narrow(folder) : std::string();
    return AppendPathStep(base, "QuorvelBatchRun-" + std::to_string(GetCurrentProcessId()) + ".log");
}

// The runner's work once the user accepted a batch: each source file in the progress window, its
// output name in the log, then the summary. The files are the source folder's images, or, for the
// open files, the host's own document.
void GoThroughFiles(const std::string& pluginPath, const std::string& document, const BatchJob& job, HWND owner,
                    BatchRunnerResult& result) {
    RunnerEntries entries;
    if (!entries.Load(pluginPath, result.error)) return;
    const BatchSettings& settings = job.settings;
    std::vector<std::string> files;
    // For open files the only source is the host's input document; with no document the run has
    // zero files.
    if (settings.SourceType == BatchSettings::kSourceOpenFiles) {
        if (!document.empty()) files.push_back(document);
    } else {
        files = ImagesOf(settings.SourceFolder);
    }
    result.logPath = RunLogPath();
    RunLog log(result.logPath);
    log.Line("Quorvel stand-in batch runner: output names only, no image is rendered or written");
    // The count is clamped so the int32_t index can address every file that is counted.
    result.total = static_cast<int32_t>(std::min<size_t>(files.size(), INT32_MAX));
    // If the progress window cannot open, the run stops with total set and nothing processed; the
    // summary is not shown.
    QuorvelBatchProgress* progress = entries.open(owner);
    if (!progress) {
        result.error = "the progress window could not be opened";
        return;
    }
    for (int32_t i = 0; i < result.total && !result.cancelled; ++i) {
        const std::string name = FileNameOf(files[static_cast<size_t>(i)]);
        entries.document(progress, name.c_str());
        entries.progress(progress, i, result.total);
        // Each file reports three sub-steps. Any answer other than OK marks the run cancelled, and
        // the check below leaves the outer loop before the file is counted as processed.
        for (const int32_t hundredths : {0, 50, 100}) {
            if (entries.sub(progress, hundredths) != kQuorvelBatchOk) {
                result.cancelled = true;
                break;
            }
        }
        if (result.cancelled) break;
        ++result.processed;
        // Index i starts at 0, so the first file uses each serial text exactly as stored.
        const std::string output = ForFile(settings, i).RewriteFileName(name) + OutputExtension(settings, name);
        log.Line(name + " -> " + output);
        ++result.successful;
    }
    // The bar is filled to the end only when the run was not cancelled.
    if (!result.cancelled) {
        entries.progress(progress, result.total, result.total);
        entries.sub(progress, 0);
    }
    entries.close(progress);
    log.Line(result.cancelled ? "cancelled by the user" : "done");
    // summary.counters points at this stack array, which stays alive until the summary entry
    // returns. The log path is passed only when the log actually opened.
    const int32_t counters[3] = {result.total, result.processed, result.successful};
    BatchLog summary;
    summary.counters = counters;
    summary.logPath = log.Open() ? result.logPath : std::string();
    if (entries.summary(&summary, owner) != kQuorvelBatchOk) result.error = "the summary window could not be shown";
}

void Report(std::FILE* out, const BatchRunnerResult& result) {
    if (!out) return;
    std::fprintf(out, "batch job: run requested %d\n", result.runRequested ? 1 : 0);
    std::fprintf(out, "batch job: parameter copy %llu bytes\n", static_cast<unsigned long long>(result.parameterCopyLength));
    if (result.runRequested)
        std::fprintf(out, "batch runner: %d file(s), %d processed, %d named%s; log %s\n", result.total, result.processed,
                     result.successful, result.cancelled ? ", cancelled" : "", result.logPath.c_str());
    if (!result.error.empty()) std::fprintf(out, "batch runner: %s\n", result.error.c_str());
    std::fprintf(out, "batch job: settings (.qvq):\n%s\n", result.settingsXml.c_str());
    std::fflush(out);
}

}  // namespace

bool TakeBatchJobOption(std::vector<std::string>& arguments, BatchRunnerOptions& runner, std::string& error) {
    // After an erase, i is not advanced because the next argument has moved into slot i. A path
    // that does not end in .qvq stays in the list for other parsers.
    for (size_t i = 0; i < arguments.size();) {
        if (arguments[i] != "--batch-job") {
            ++i;
            continue;
        }
        if (runner.enabled) {
            error = "--batch-job is given twice";
            return false;
        }
        runner.enabled = true;
        arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i));
        if (i < arguments.size() && EndsWithQvq(arguments[i])) {
            runner.settingsPath = arguments[i];
            arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return true;
}

std::string BatchRunnerUsage() {
    return "  --batch-job [FILE.qvq]  act as an outside batch runner: hand the dialog (implied) a batch job\n"
           "                          with these settings (default: the defaults) as 'FbsT'; report what the\n"
           "                          job holds after the call; after an accepted batch, go through the\n"
           "                          source files in the plug-in's progress window (naming each output,\n"
           "                          writing none) and show its summary\n";
}

BatchRunnerResult RunAsBatchRunner(HostOptions options, const BatchRunnerOptions& runner, std::FILE* report) {
    BatchRunnerResult result;
    auto job = std::make_unique<BatchJob>();
    // An unreadable settings file stops the run before the session: jobBuilt stays false and
    // exitCode keeps its default of 1.
    if (!runner.settingsPath.empty() && !ReadSettingsFile(runner.settingsPath, job->settings, result.error)) {
        if (report) std::fprintf(report, "batch runner: %s\n", result.error.c_str());
        return result;
    }
    result.jobBuilt = true;
    options.dialog = true;
    // The job is owned by this function's unique_ptr, so the address the filter receives stays
    // valid until the session below has finished.
    options.batchJobAddress = reinterpret_cast<uintptr_t>(job.get());
    // A runner works once the preview dialog has closed, still on the host's thread and while the
    // ui steps (when given) drive what it opens.
    const std::string pluginPath = options.pluginPath;
    const std::string document = options.inputPath;
    auto previous = options.afterCall;
    // The lambda holds result, job, pluginPath and document by reference; all outlive session.Run.
    // Any earlier afterCall runs first, and the runner starts only on the start selector with
    // runRequested exactly 1.
    options.afterCall = [&, previous](FilterRecord& record, int16_t selector, int16_t answer) {
        if (previous) previous(record, selector, answer);
        if (selector != kSelectorStart || job->runRequested != 1) return;
        result.runRequested = true;
        const HWND owner = record.platformData ? reinterpret_cast<HWND>(record.platformData->hwnd) : nullptr;
        GoThroughFiles(pluginPath, document, *job, owner, result);
    };
    HostSession session(std::move(options));
    result.host = session.Run();
    // This is recomputed from the job after the run, so it holds even when the start call never
    // reached the lambda.
    result.runRequested = job->runRequested == 1;
    result.parameterCopyLength = job->parameterCopy ? job->parameterCopyLength : 0;
    std::vector<uint8_t> xml;
    if (job->settings.Save(xml)) result.settingsXml.assign(xml.begin(), xml.end());
    else result.settingsXml = "(the settings have no stored form)";
    // The copy is the runner's from the hand-off on, taken from the process heap.
    if (job->parameterCopy) HeapFree(GetProcessHeap(), 0, job->parameterCopy);
    job->parameterCopy = nullptr;
    // An accepted batch ends the preview dialog as a cancel of the filter: the runner's work is the
    // run's success.
    if (result.runRequested) result.exitCode = result.error.empty() && result.host.error.empty() ? 0 : 1;
    else result.exitCode = result.host.exitCode;
    Report(report, result);
    return result;
}

}  // namespace qvhost
