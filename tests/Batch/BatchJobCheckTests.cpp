// A batch job handed in by address is taken only when the memory there holds one: every address a
// recorded or hand-made descriptor can carry, and every field of a job that a runner could get
// wrong, is refused with a reason and without a read outside the memory asked of the system.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>

#include "BatchJobCheck.h"
#include "BatchSettings.h"

namespace {

// Pages of this process: `committed` bytes that can be read and written, then a page that cannot
// be touched, so that a record running past the end meets it.
class Pages {
public:
    explicit Pages(size_t committed) : committed_((committed + kPage - 1) / kPage * kPage) {
        base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, committed_ + kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        if (base_) VirtualProtect(base_ + committed_, kPage, PAGE_NOACCESS, &old);
    }
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;
    ~Pages() {
        if (base_) VirtualFree(base_, 0, MEM_RELEASE);
    }
    uint8_t* Start() const { return base_; }
    // The place `bytes` before the page that cannot be touched.
    uint8_t* EndMinus(size_t bytes) const { return base_ + committed_ - bytes; }
    void Protect(DWORD protection) {
        DWORD old = 0;
        VirtualProtect(base_, committed_, protection, &old);
    }

    static constexpr size_t kPage = 4096;

private:
    size_t committed_;
    uint8_t* base_ = nullptr;
};

// An address no memory of the process is at: reserved and let go again.
uint64_t UnmappedAddress() {
    void* place = VirtualAlloc(nullptr, 1 << 16, MEM_RESERVE, PAGE_NOACCESS);
    VirtualFree(place, 0, MEM_RELEASE);
    return reinterpret_cast<uintptr_t>(place);
}

uint64_t AddressOf(const void* place) { return reinterpret_cast<uintptr_t>(place); }

// The bytes of a string as the standard library keeps them: its pointer and its length.
struct StringFields {
    char** data;
    uint64_t* size;
};
StringFields FieldsOf(std::string& text) {
    auto* bytes = reinterpret_cast<uint8_t*>(&text);
    return {reinterpret_cast<char**>(bytes), reinterpret_cast<uint64_t*>(bytes + sizeof(char*))};
}

}  // namespace

// The check reads strings and lists as the standard library lays them out: a short string keeps
// its bytes inside, a long one its room after its length.
TEST(BatchJobCheck, TheStandardLibrarysLayoutIsTheOneRead) {
    std::string shortText = "abc";
    std::string longText(100, 'x');
    EXPECT_EQ(*FieldsOf(shortText).data, reinterpret_cast<char*>(&shortText) + 16);
    EXPECT_EQ(*FieldsOf(shortText).size, 3u);
    EXPECT_EQ(*FieldsOf(longText).data, longText.data());
    EXPECT_EQ(*reinterpret_cast<uint64_t*>(reinterpret_cast<uint8_t*>(&longText) + 16), longText.capacity());
}

TEST(BatchJobCheck, AddressesThatHoldNoJobAreRefused) {
    auto job = std::make_unique<BatchJob>();
    Pages shortBuffer(Pages::kPage);
    std::memset(shortBuffer.Start(), 0, Pages::kPage);
    Pages zeroed(Pages::kPage);
    std::memset(zeroed.Start(), 0, Pages::kPage);
    uint64_t swapped = 0;
    const uint64_t real = AddressOf(job.get());
    for (int i = 0; i < 8; ++i) swapped = swapped << 8 | ((real >> (8 * i)) & 0xFF);
    const struct {
        const char* what;
        uint64_t address;
        const char* reason;  // a part of the reason given
    } cases[] = {
        {"none", 0, "no batch job"},
        {"one", 1, "not aligned"},
        {"eight", 8, "not all in readable and writable memory"},
        {"a small integer", 4096, "not all in readable and writable memory"},
        {"the first crash's", 0x00000000DEADBEF8ull, "refused"},
        {"an unmapped address", UnmappedAddress(), "not all in readable and writable memory"},
        {"a buffer 104 bytes short of a job", AddressOf(shortBuffer.EndMinus(sizeof(BatchJob) - 104)),
         "not all in readable and writable memory"},
        {"zeroed memory", AddressOf(zeroed.Start()), "no string"},
        {"the job's address given big-endian", swapped, "refused"},
        {"the highest address", ~0ull & ~7ull, "not all in readable and writable memory"},
        {"code of this program", AddressOf(reinterpret_cast<const void*>(&UnmappedAddress)) & ~7ull, "refused"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(BatchJobAt(c.address, why), nullptr) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
    std::string why;
    EXPECT_EQ(BatchJobAt(real, why), job.get()) << why;
    EXPECT_EQ(why, "");
}

// A job made in place, each of its fields broken in turn and put back: the broken job is refused
// with the field named, the whole one taken.
TEST(BatchJobCheck, AJobIsTakenOnlyWhenEveryFieldIsWellFormed) {
    Pages pages(2 * Pages::kPage);
    auto* job = new (pages.Start()) BatchJob();
    job->settings.SourceFolder = std::string(300, 's');  // its bytes elsewhere
    job->settings.DestinationFolder = "D:\\out";         // its bytes inside
    job->settings.InsertBatchNamingAt(5)->NamingText = std::string(40, 'n');
    Pages copy(Pages::kPage);
    std::memset(copy.Start(), 0x5A, 100);

    BatchSettings other;
    auto& settings = job->settings;
    const auto source = FieldsOf(settings.SourceFolder);
    const auto destination = FieldsOf(settings.DestinationFolder);
    const auto naming = FieldsOf(settings.GetBatchNamingAt(2)->NamingText);
    auto* list = reinterpret_cast<uint64_t*>(reinterpret_cast<uint8_t*>(&settings) + BatchSettings::NamingListOffset());
    auto* element = settings.GetBatchNamingAt(1);
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Each case breaks one thing and answers the function that puts it back.
    const struct {
        const char* what;
        std::function<std::function<void()>()> breakIt;
        const char* reason;
    } cases[] = {
        {"a run flag of 2", [&] { job->runRequested = 2; return [&] { job->runRequested = 0; }; }, "run-requested byte is 2"},
        {"a flag of 7",
         [&] {
             reinterpret_cast<uint8_t&>(settings.WatermarkEnabled) = 7;
             return [&] { settings.WatermarkEnabled = false; };
         },
         "WatermarkEnabled is 7"},
        {"a resolution that is no number",
         [&] { settings.JpegResize.Resolution = nan; return [&] { settings.JpegResize.Resolution = 72.0; }; },
         "JpegResize.Resolution is not a number"},
        {"a string of absurd size",
         [&] { *source.size = 1ull << 40; return [&] { *source.size = 300; }; }, "SourceFolder is no string"},
        {"a string just over the record's limit",
         [&] {
             *source.size = BatchSettings::kMaxStoredStringBytes + 1;
             return [&] { *source.size = 300; };
         },
         "over the record's limit"},
        {"a string at an unmapped address",
         [&] {
             char* was = *source.data;
             *source.data = reinterpret_cast<char*>(UnmappedAddress());
             return [&, was] { *source.data = was; };
         },
         "not in readable and writable memory"},
        {"a string at address 0",
         [&] {
             char* was = *source.data;
             *source.data = nullptr;
             return [&, was] { *source.data = was; };
         },
         "at address 0"},
        {"a short string longer than its room", [&] { *destination.size = 16; return [&] { *destination.size = 6; }; },
         "does not fit inside"},
        {"a string that does not end at its length", [&] { *destination.size = 3; return [&] { *destination.size = 6; }; },
         "does not end"},
        {"a naming text of absurd size", [&] { *naming.size = ~0ull; return [&] { *naming.size = 40; }; },
         "naming element 2's text"},
        {"a naming list whose end is before its start",
         [&] {
             std::swap(list[0], list[1]);
             return [&] { std::swap(list[0], list[1]); };
         },
         "do not make a list"},
        {"a naming list of absurd room",
         [&] {
             const uint64_t was = list[2];
             list[2] = list[0] + (1ull << 30);
             return [&, was] { list[2] = was; };
         },
         "room is over"},
        {"a naming element at an unmapped address",
         [&] {
             const uint64_t was = reinterpret_cast<uint64_t*>(list[0])[1];
             reinterpret_cast<uint64_t*>(list[0])[1] = UnmappedAddress();
             return [&, was] { reinterpret_cast<uint64_t*>(list[0])[1] = was; };
         },
         "naming element 1 at"},
        {"a naming element of another record",
         [&] {
             *element = BatchSettings::BatchNaming(&other);
             return [&] { *element = BatchSettings::BatchNaming(&settings); };
         },
         "belongs to another record"},
        {"a parameter copy at an unmapped address",
         [&] {
             job->parameterCopy = reinterpret_cast<uint8_t*>(UnmappedAddress());
             job->parameterCopyLength = 100;
             return [&] { job->parameterCopy = nullptr; };
         },
         "parameter copy at"},
        {"a parameter copy longer than its memory",
         [&] {
             job->parameterCopy = copy.Start();
             job->parameterCopyLength = Pages::kPage + 1;
             return [&] { job->parameterCopy = nullptr; };
         },
         "parameter copy at"},
        {"a parameter copy longer than any block",
         [&] {
             job->parameterCopy = copy.Start();
             job->parameterCopyLength = kMaxParameterCopyBytes + 1;
             return [&] { job->parameterCopy = nullptr; };
         },
         "bytes a block can have"},
    };
    std::string why;
    ASSERT_EQ(BatchJobAt(AddressOf(job), why), job) << why;
    for (const auto& c : cases) {
        const std::function<void()> putBack = c.breakIt();
        EXPECT_EQ(BatchJobAt(AddressOf(job), why), nullptr) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        putBack();
        ASSERT_EQ(BatchJobAt(AddressOf(job), why), job) << c.what << " put back: " << why;
    }

    // A copy the runner left in readable memory is a job still; so is one of none, whatever its
    // length says.
    job->parameterCopy = copy.Start();
    job->parameterCopyLength = 100;
    EXPECT_EQ(BatchJobAt(AddressOf(job), why), job) << why;
    job->parameterCopy = nullptr;
    job->parameterCopyLength = 12345;
    EXPECT_EQ(BatchJobAt(AddressOf(job), why), job) << why;

    // A job the filter could read but not write to is none: the dialog writes its settings.
    pages.Protect(PAGE_READONLY);
    EXPECT_EQ(BatchJobAt(AddressOf(job), why), nullptr);
    EXPECT_NE(why.find("readable and writable"), std::string::npos) << why;
    pages.Protect(PAGE_READWRITE);
    job->~BatchJob();
}
