// What the dialogs' thread has taken of the input the ui steps send.
//
// A thread takes the messages posted to it ahead of its input, so a step that posts (press, menu,
// close) could end the dialog with a click, a drag or a key of the step before still queued, on a
// loaded machine. The steps note each event they send here, a hook on the dialogs' thread notes
// each input message it takes, and the steps that post first wait until the last event sent has
// been taken. Each event carries a serial number in its extra information:
// - A key shows as taken by its serial alone. The keys that type "40000" release one key four
//   times, a tick or less apart, so neither the key nor the time tells the last release from the
//   one before. A key's character is posted when its press is handled and taken before its
//   release, so a step after the release finds the typed text whole.
// - A button's press or release shows the same way, by its serial alone. A checkbox toggles on the release,
//   and the press before it is stamped in the same tick.
// - A move's serial may never show: the system merges a move with the one its own SetCursorPos
//   makes. It shows as taken too once the thread takes input stamped at or after the tick it was
//   sent in.
// Input that never shows (a release a control's tracking loop takes unhooked; the key-up of an
// Escape whose key-down closed the box it was typed in; a release after a question disabled the
// window under it) holds the first step after it for the wait's bound. That step settles it: the
// event counts as taken from then on, so the steps after it do not wait for it again.
//
// The steps' thread sends and asks; the dialogs' thread notes what it takes.
#pragma once

#include <atomic>
#include <cstdint>

namespace qvhost {

class InputLedger {
public:
    enum class Event { Key, Button, Move };

    // Forgets what was sent and taken: a run of the steps starts here.
    void Reset();
    // Notes an event about to be sent, at `tick` (read just before sending), and answers the extra
    // information it is to carry.
    uintptr_t Sent(Event event, uint32_t tick);
    // Notes an input message the dialogs' thread took: its time stamp and extra information (the
    // system's own input carries none of ours).
    void Taken(uint32_t time, uintptr_t extra);
    // Whether the last event sent has been taken (true when none was sent) or settled.
    bool LastTaken() const;
    // Takes the last event sent for taken: nothing will take it. The next event sent is waited
    // for again.
    void SettleLast();
    // What the last event sent was, and its serial, which changes with every event sent (0 before
    // the first).
    Event LastEvent() const;
    uint32_t LastSerial() const { return serialSent_.load(); }

private:
    std::atomic<bool> sent_{false};
    std::atomic<uint32_t> serialSent_{0};
    std::atomic<uint32_t> serialTaken_{0};
    std::atomic<uint32_t> serialSettled_{0};
    std::atomic<Event> lastEvent_{Event::Key};
    std::atomic<uint32_t> moveSentAt_{0};
    std::atomic<uint32_t> inputTakenAt_{0};
};

}  // namespace qvhost
