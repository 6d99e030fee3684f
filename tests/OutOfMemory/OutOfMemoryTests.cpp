// The out-of-memory loop over the plug-in's three heaviest paths: a scripted start call with the
// carved three-file frame, the preview dialog applied with its OK, and opening the frames library
// and importing frame files into it. Each run fails one allocation (a host handle or buffer, or one
// of the plug-in's own through its counting build) and must end soundly: no crash, no hang, an
// answer of out-of-memory (or success, where the plug-in got round the failure), every handle and
// buffer given back, and the parameters and the libraries as they were or whole.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../EndToEnd/EndToEndSupport.h"
#include "BigEndian.h"
#include "CppSQLite.h"
#include "FailureLoop.h"
#include "File.h"
#include "FramesDatabaseHelper.h"
#include "LibraryFolders.h"
#include "HostCall.h"
#include "HostMemory.h"
#include "Libraries.h"
#include "ParameterHeader.h"
#include "PresetPicture.h"
#include "QVDatabase.h"
#include "QVDatabaseRecordSet.h"
#include "LockedParameters.h"
#include "PropertyListFile.h"
#include "Quorvel.h"
#include "QuorvelBase.h"
#include "StackState.h"
#include "ThumbnailGenerator.h"
#include "QuorvelHostCore/AllocationFaults.h"
#include "QuorvelHostCore/HostSession.h"
#include "TempFolder.h"
#include "UiShots.h"
#include "UserPreferences.h"
#include "Utf.h"

extern "C" void QuorvelCountAllocations(qvhost::AllocationFaults* plan);

namespace {

constexpr int16_t kSelectorStart = 3;
constexpr int16_t kMemoryFull = -108;
constexpr int16_t kCannotRun = 32512;

// The frames library where the plug-in keeps it without preferences of the user's.
const std::string kDefaultLibraryPath = DefaultFramesLibraryPath();

void Expect(oom::Findings& findings, bool holds, const std::string& what) {
    if (!holds) findings.push_back(what);
}

std::string Answers(const qvhost::HostRunResult& result) {
    std::string text;
    for (const qvhost::CallRecord& call : result.calls) text += " " + call.name + " " + std::to_string(call.result);
    return text;
}

// A database file whose pages SQLite finds whole; an absent file is as it was before the first
// run made it. Read through the library's own wrapper, waiting for another program's lock.
std::string LibraryIntegrity(const std::string& path) {
    if (GetFileAttributesW(Utf8ToUtf16(path).c_str()) == INVALID_FILE_ATTRIBUTES) return "ok";
    try {
        CppSQLiteDB db;
        db.Open(path.c_str(), CppSQLiteDB::OpenMode::ExistingOnly);
        db.SetBusyTimeout(30000);
        CppSQLiteQuery check = db.ExecQuery("PRAGMA integrity_check");
        const char* answer = check.Eof() ? nullptr : check.FieldValue(0);
        return answer ? answer : "no answer";
    } catch (const CppSQLiteException& e) {
        return e.ErrorMessage();
    }
}

// The parameters handle the run left: none, or a block whose header agrees with its size.
std::string BlockProblem(const std::vector<uint8_t>& parameters) {
    if (parameters.empty()) return {};
    constexpr size_t kHeaderEnd = ParameterHeader::kRunTimePrefix + ParameterHeader::kHeaderLength;
    if (parameters.size() < kHeaderEnd) return "a parameters handle of " + std::to_string(parameters.size()) + " bytes";
    const uint8_t* header = parameters.data() + ParameterHeader::kRunTimePrefix;
    const size_t size = BigEndian::Read16(header + ParameterHeader::kSizeField);
    if (size + ParameterHeader::kRunTimePrefix != parameters.size())
        return "a parameters handle of " + std::to_string(parameters.size()) + " bytes whose header says " +
               std::to_string(size + ParameterHeader::kRunTimePrefix);
    return {};
}

// What every run through the host must keep, whatever failed: answers the loop accepts, nothing
// held, the parameters and the library whole, and a success that is the whole result.
struct HostRunExpectations {
    std::set<int16_t> answers{0, kMemoryFull};
    // The frame that cannot be loaded for want of memory ends a run without a dialog with the
    // silent 32512, once its alert told the user why.
    std::set<int16_t> answersAfterAnAlert{kCannotRun};
    const qvhost::Document* reference = nullptr;  // the output of the run without a failure
    // The ui steps press until the dialogs are gone: presses left over are no failure.
    bool stepsMayOutlastDialogs = false;
};

oom::Findings CheckHostRun(const qvhost::HostSession& session, const qvhost::HostRunResult& result,
                           const qvhost::AllocationFaults& plan, const HostRunExpectations& expected) {
    oom::Findings findings;
    Expect(findings, result.loaded, "the host could not run: " + result.error);
    for (const qvhost::CallRecord& call : result.calls)
        Expect(findings,
               expected.answers.count(call.result) != 0 ||
                   (!result.alerts.empty() && expected.answersAfterAnAlert.count(call.result) != 0),
               call.name + " answered " + std::to_string(call.result) + " (calls:" + Answers(result) +
                   (result.alerts.empty() ? "" : "; alert " + result.alerts.front()) +
                   (result.error.empty() ? "" : "; " + result.error) + ")");
    const qvhost::CallRecord* start = result.Find(kSelectorStart);
    const bool stepsLeftOver = expected.stepsMayOutlastDialogs &&
                               result.error.find("the dialogs were gone before it ran") != std::string::npos;
    const bool succeeded = (result.exitCode == 0 || stepsLeftOver) && start && start->result == 0;
    if (plan.failures.load() == 0)
        Expect(findings, succeeded, "the run without a failure did not succeed (calls:" + Answers(result) + "; " +
                                        result.error + ")");
    // A success must be the whole result: a frame or pass dropped on the way would be a failure
    // reported as success.
    if (succeeded && expected.reference)
        Expect(findings, session.GetDocument() == *expected.reference,
               "the run answered success with an image that differs from the whole result");
    const qvhost::HeldHostMemory held = session.HeldAfterRun();
    Expect(findings, held.None(),
           "host memory not given back: " + std::to_string(held.handles) + " handle(s), " +
               std::to_string(held.buffers) + " buffer(s), " + std::to_string(held.descriptors) +
               " descriptor(s), " + std::to_string(held.suites) + " suite(s)");
    if (const std::string problem = BlockProblem(session.Parameters()); !problem.empty())
        findings.push_back("the run left " + problem);
    const std::string integrity = LibraryIntegrity(kDefaultLibraryPath);
    Expect(findings, integrity == "ok", "the frames library is not whole: " + integrity);
    return findings;
}

// A photo with a gradient in each plane, so that any change of a pixel shows.
qvhost::Document Photo(int32_t width, int32_t height) {
    qvhost::Document document(width, height, qvhost::ImageMode{qvhost::ColorMode::RGB, 8});
    for (int p = 0; p < 3; ++p)
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                document.SetSample(p, x, y, static_cast<uint16_t>(40 + (x * 3 + y * 2 + p * 50) % 160));
    return document;
}

qvhost::HostOptions CountedHostOptions(qvhost::AllocationFaults& plan) {
    qvhost::HostOptions options;
    options.pluginPath = endtoend::BinPath("QuorvelCounted.8bf");
    options.document = Photo(240, 180);
    options.mode = options.document->Mode();
    options.settingsIn = endtoend::SourcePath("samples/three-part.qvo");
    options.allocationFaults = &plan;
    // QUORVEL_OOM_LOG names a file for the host's log of each run: the last run's stays, or each
    // run's where "{N}" in the name stands for the run's N.
    if (const char* log = std::getenv("QUORVEL_OOM_LOG"); log && *log) {
        options.logPath = log;
        if (const size_t at = options.logPath.find("{N}"); at != std::string::npos)
            options.logPath.replace(at, 3, std::to_string(plan.failAt.load()));
    }
    return options;
}

void ExpectSoundLoop(const oom::LoopReport& report) {
    EXPECT_GT(report.allocations, 0);
    if (!report.single) {
        EXPECT_GT(report.lastFailAt, report.allocations / 2) << "the loop stopped before it failed the run's allocations";
    }
    for (const std::string& finding : report.findings) ADD_FAILURE() << finding;
}

TEST(OutOfMemoryLoop, StartCallWithTheThreePartFrame) {
    std::optional<qvhost::Document> reference;
    const oom::LoopReport report = oom::RunFailureLoop("scripted start call", [&](qvhost::AllocationFaults& plan) {
        qvhost::HostSession session(CountedHostOptions(plan));
        const qvhost::HostRunResult result = session.Run();
        if (plan.failAt.load() == 0 && result.exitCode == 0) reference = session.GetDocument();
        HostRunExpectations expected;
        expected.reference = reference ? &*reference : nullptr;
        oom::Findings findings = CheckHostRun(session, result, plan, expected);
        // The frame is on the photo: a run without its frame files would look the same as a run
        // that failed to load them.
        if (plan.failAt.load() == 0 && reference)
            Expect(findings, !(*reference == Photo(240, 180)), "the three-part frame left the photo as it was");
        return findings;
    });
    ExpectSoundLoop(report);
}

// A dialog run takes seconds where a scripted one takes a fraction of one: fewer of its N fit a
// test program's time.
constexpr oom::Selection kDialogSelection{.first = 20, .spread = 40};

TEST(OutOfMemoryLoop, DialogAppliedWithItsOk) {
    std::optional<qvhost::Document> reference;
    const oom::LoopReport report = oom::RunFailureLoop("dialog applied with OK", [&](qvhost::AllocationFaults& plan) {
        qvhost::HostOptions options = CountedHostOptions(plan);
        options.dialog = true;
        // A host without layers of its own: Apply puts the frame onto the photo.
        options.signature = 'QVts';
        // OK until the dialogs are gone: an alert the failure left pending (a library that could not
        // be opened) shows at the first press, and takes it.
        options.uiSteps = UiSteps("press 1; press 1; press 1");
        // A loaded machine may be slow to bring a dialog up: the steps wait for it as long as a run
        // may take, not the few seconds a step waits for a person's dialog. (A press that gave up
        // first cancelled the dialog that came up after it, and the run answered the user's cancel.)
        options.uiDialogWaitMilliseconds = 120000;
        qvhost::HostSession session(std::move(options));
        const qvhost::HostRunResult result = session.Run();
        if (plan.failAt.load() == 0 && result.Find(kSelectorStart) && result.Find(kSelectorStart)->result == 0)
            reference = session.GetDocument();
        HostRunExpectations expected;
        expected.reference = reference ? &*reference : nullptr;
        expected.stepsMayOutlastDialogs = true;
        return CheckHostRun(session, result, plan, expected);
    }, kDialogSelection);
    ExpectSoundLoop(report);
}

// ---- The frames library, opened and imported into in this program, whose own allocations count
// through the counting allocator linked into it.

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream file(std::filesystem::path(Utf8ToUtf16(path)), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(std::filesystem::path(Utf8ToUtf16(path)), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

// The rows of the Frames table: each frame's file name with whether it has its thumbnail.
std::vector<std::string> FrameRows(const std::string& path) {
    std::vector<std::string> rows;
    try {
        CppSQLiteDB db;
        db.Open(path.c_str(), CppSQLiteDB::OpenMode::ExistingOnly);
        CppSQLiteQuery query = db.ExecQuery("SELECT Filename, length(Thumbnail) > 0 FROM Frames ORDER BY Filename");
        for (; !query.Eof(); query.NextRow())
            rows.push_back(std::string(query.FieldValue(0) ? query.FieldValue(0) : "(no name)") +
                           (query.GetIntField(1) ? "" : " (no thumbnail)"));
    } catch (const CppSQLiteException& e) {
        rows.push_back(std::string("unreadable: ") + e.ErrorMessage());
    }
    return rows;
}

// The library opened and imported into as the preview dialog's browser does: OpenLibraries opens
// it (and answers its own failures), the browser's model imports through the frames helper and
// takes a failed SQLite statement as nothing imported; whatever else is thrown ends at the
// browser dialog's border, which is sound as long as nothing is left broken behind it.
TEST(OutOfMemoryLoop, LibraryOpenedAndImportedInto) {
    const TempFolder folder("Quorvel out-of-memory library");
    const std::string library = folder / "Quorvel.sdb";
    const std::vector<FileSpec> sources{FileSpec::FromPath(endtoend::SourcePath("samples/frames"))};
    const std::string savedLibraryPath = LibraryPathSetting();
    CloseLibraries();
    SetLibraryPathSetting(library);
    {
        QVDatabase made;
        ASSERT_EQ(made.OpenAt(library.c_str()), 0);
    }
    const std::vector<uint8_t> empty = FileBytes(library);
    ASSERT_FALSE(empty.empty());
    std::vector<std::string> referenceRows;
    uint32_t callNumber = 1000;

    const oom::LoopReport report = oom::RunFailureLoop("library opened and imported into", [&](qvhost::AllocationFaults& plan) {
        oom::Findings findings;
        for (const char* leftover : {"-journal", "-wal", "-shm"}) DeleteFileW(Utf8ToUtf16(library + leftover).c_str());
        if (!WriteFileBytes(library, empty)) return oom::Findings{"the library could not be put back"};
        qvhost::HostOptions options;
        options.document = Photo(64, 64);
        options.mode = options.document->Mode();
        options.allocationFaults = &plan;
        qvhost::HostSession session(std::move(options));
        std::string error;
        if (!session.Open(error)) return oom::Findings{"the host could not open: " + error};
        int32_t imported = 0;
        std::optional<FramesDatabaseHelper> helper;
        bool importedAgain = false;
        {
            const HostCallScope call(HostCall::OfFilterRecord(kSelectorStart, &session.Record(), &session.DataWord()));
            ResetHostMemoryForTesting();
            QuorvelCountAllocations(&plan);
            plan.armed = true;
            try {
                OpenLibraries(++callNumber);
                if (QVDatabase* db = FramesLibrary()) {
                    helper.emplace(db, "Frames", &LibraryFolders::FolderThatMoves);
                    try {
                        imported = helper->ImportFolder(sources, false);
                    } catch (const CppSQLiteException&) {
                    }
                }
            } catch (const std::bad_alloc&) {
            } catch (const ErrorCodeException& e) {
                Expect(findings, e.code == kMemoryFull, "the import raised " + std::to_string(e.code));
            } catch (...) {
                findings.push_back("an exception no border expects left the library's open or import");
            }
            plan.armed = false;
            QuorvelCountAllocations(nullptr);
            // Nothing the failed run left may stop the next: the same helper imports again.
            if (helper) {
                Expect(findings, !helper->Importing(), "the helper was left importing, and refuses every later import");
                try {
                    helper->ImportFolder(sources, false);
                    importedAgain = true;
                } catch (...) {
                    findings.push_back("the import after the failed one threw");
                }
            }
            helper.reset();
            CloseLibraries();
        }
        const std::vector<std::string> rows = FrameRows(library);
        if (plan.failAt.load() == 0) {
            referenceRows = rows;
            Expect(findings, imported == 3 && rows.size() == 3,
                   "the run without a failure imported " + std::to_string(imported) + " of 3 frames");
        }
        const std::string integrity = LibraryIntegrity(library);
        Expect(findings, integrity == "ok", "the library is not whole: " + integrity);
        // Every row is a whole frame with its thumbnail; once the import ran again, every frame.
        for (const std::string& row : rows)
            Expect(findings, row.find("(no thumbnail)") == std::string::npos && row.rfind("unreadable", 0) != 0,
                   "the library holds " + row);
        if (importedAgain)
            Expect(findings, rows == referenceRows,
                   "after the import ran again the library holds " + std::to_string(rows.size()) + " frames");
        else
            Expect(findings, rows.empty(), "a library that did not open holds " + std::to_string(rows.size()) + " frames");
        const qvhost::HeldHostMemory held = session.HeldAfterRun();
        Expect(findings, held.None(),
               "host memory not given back: " + std::to_string(held.handles) + " handle(s), " +
                   std::to_string(held.buffers) + " buffer(s)");
        return findings;
    });
    SetLibraryPathSetting(savedLibraryPath);
    ExpectSoundLoop(report);
}

// A preset written as Save Preset writes it, new or over another the user agreed to replace:
// whatever fails, an answer of success is a file that holds the stack (with its picture, unless the
// answer says it went without), and an answer of failure leaves what was there byte for byte: the
// old file, or nothing at all where the new one was to be. Never "not saved" while the file changed.
void ExpectSoundPresetWrite(const char* name, Quorvel::PresetFileWrite write) {
    // The file is compared with the stack's block as it stands: with no frames library open, whose
    // folder a preset's frame paths would be made relative to. The library scenario, run before
    // in the same process, leaves the folder of the last library it opened as that base.
    const std::string libraryFolder = FrameLibraryFolder();
    SetFrameLibraryFolder({});
    const TempFolder folder("Quorvel out-of-memory preset");
    const std::string path = folder / "Stack.qvo";
    const bool over = write == Quorvel::PresetFileWrite::kReplacing;
    const std::vector<uint8_t> old = over ? std::vector<uint8_t>{'o', 'l', 'd'} : std::vector<uint8_t>{};
    const oom::LoopReport report = oom::RunFailureLoop(name, [&](qvhost::AllocationFaults& plan) {
        oom::Findings findings;
        // What was there before each run: the old preset, or nothing.
        const bool putBack = over ? WriteFileBytes(path, old)
                                  : DeleteFileW(Utf8ToUtf16(path).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
        if (!putBack) return oom::Findings{"what was there could not be put back"};
        FilterRecord record{};
        record.filterRect = Rect16{0, 0, 20, 30};
        record.planes = 3;
        record.imageMode = 3;
        HostCall host{.record = &record};
        const HostCallScope call(host);
        ResetHostMemoryForTesting();
        StackState state;
        std::vector<uint8_t> block;
        ErrorCode answer = 0;
        Quorvel::PresetPictureFate pictureFate = Quorvel::PresetPictureFate::kNoneAsked;
        bool thrown = false;
        {
            Quorvel filter(host, state);
            filter.SetDefaultParameters(0);
            if (filter.ResizeStackStorage(1, false) != 0) return oom::Findings{"no stack to write"};
            filter.Stack().InitLayerRecord(0, false);
            PresetPicture picture;
            {
                const LockedParameters parameters = filter.Stack().Lock();
                block.assign(parameters.View().Bytes() + ParameterHeader::kRunTimePrefix,
                             parameters.View().Bytes() + parameters.View().Length());
            }
            QuorvelCountAllocations(&plan);
            plan.armed = true;
            try {
                answer = filter.WritePresetFile(path, {"Frames", "Me", "A test"}, &picture, nullptr, &pictureFate, write);
            } catch (const std::bad_alloc&) {
                thrown = true;
            } catch (const ErrorCodeException& e) {
                thrown = true;
                Expect(findings, e.code == kMemoryFull, "the write raised " + std::to_string(e.code));
            }
            plan.armed = false;
            QuorvelCountAllocations(nullptr);
            state.layerStates.Release();
            DisposeHandle(record.parameters);
        }
        const std::vector<uint8_t> bytes = FileBytes(path);
        if (thrown || answer != 0) {
            Expect(findings, thrown || answer == Quorvel::kPresetNotStored || answer == kMemoryFull,
                   "the write answered " + std::to_string(answer));
            Expect(findings, bytes == old, "the write answered failure and the file changed");
            if (!over)
                Expect(findings, GetFileAttributesW(Utf8ToUtf16(path).c_str()) == INVALID_FILE_ATTRIBUTES,
                       "the write answered failure and left a file where the new one was to be");
            return findings;
        }
        const PropertyListFile written(path);
        std::vector<uint8_t> settings, thumbnail;
        Expect(findings, written.GetData("QuorvelSettings", settings) && settings == block,
               "the write answered success and the file does not hold the stack");
        const bool pictured = written.GetData("Thumbnail", thumbnail);
        const bool withoutPicture = pictureFate == Quorvel::PresetPictureFate::kNotMade ||
                                    pictureFate == Quorvel::PresetPictureFate::kNotStored;
        Expect(findings, pictured != withoutPicture,
               pictured ? "the preset has its picture and was said to go without"
                        : "the preset went without its picture and nobody was told");
        if (plan.failures.load() == 0) Expect(findings, pictured, "the run without a failure wrote no picture");
        return findings;
    });
    SetFrameLibraryFolder(libraryFolder);
    ExpectSoundLoop(report);
}

TEST(OutOfMemoryLoop, PresetWrittenOverAnother) {
    ExpectSoundPresetWrite("preset written over another", Quorvel::PresetFileWrite::kReplacing);
}

TEST(OutOfMemoryLoop, PresetWrittenAsNew) { ExpectSoundPresetWrite("preset written as new", Quorvel::PresetFileWrite::kAsNew); }

}  // namespace
