#include "InputLedger.h"

namespace qvhost {

namespace {

constexpr uintptr_t kStepEventMark = 0x5156'0000;  // "QV": the steps' own events
constexpr uintptr_t kSerialMask = 0xFFFF;

}  // namespace

void InputLedger::Reset() {
    sent_ = false;
    lastEvent_ = Event::Key;
    serialSent_ = 0;
    serialTaken_ = 0;
    serialSettled_ = 0;
}

uintptr_t InputLedger::Sent(Event event, uint32_t tick) {
    // Serials count from 1 and wrap past 0: a run sends far fewer events than a wrap takes.
    uint32_t serial = (serialSent_.load() + 1) & kSerialMask;
    if (serial == 0) serial = 1;
    serialSent_ = serial;
    serialSettled_ = 0;  // a settle is for the event it was made for alone
    lastEvent_ = event;
    if (event == Event::Move) moveSentAt_ = tick;
    sent_ = true;
    return kStepEventMark | serial;
}

void InputLedger::Taken(uint32_t time, uintptr_t extra) {
    inputTakenAt_ = time;
    if ((extra & ~kSerialMask) == kStepEventMark) serialTaken_ = static_cast<uint32_t>(extra & kSerialMask);
}

bool InputLedger::LastTaken() const {
    const uint32_t last = serialSent_.load();
    if (!sent_ || serialTaken_.load() == last || serialSettled_.load() == last) return true;
    return lastEvent_ == Event::Move && static_cast<int32_t>(inputTakenAt_.load() - moveSentAt_.load()) >= 0;
}

void InputLedger::SettleLast() { serialSettled_ = serialSent_.load(); }

InputLedger::Event InputLedger::LastEvent() const { return lastEvent_; }

}  // namespace qvhost
