/*
 * Implements the two stores plug-ins draw memory from. HandleStore keeps each handle's data behind
 * a heap Block whose first member is the master word, and the handle is that word's address, which
 * is also the map key. BufferStore hands out plain arrays whose own address is the BufferID and
 * counts their bytes against a budget. Both ask an optional AllocationFaults plan before each
 * counted allocation. Both ignore or refuse identifiers they did not make.
 */
#include "HostMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qvhost {
namespace {
constexpr int16_t kMemoryFull = -108;
constexpr int16_t kBadParameter = -50;
}  // namespace

HandleStore::~HandleStore() {
    // Only the data needs freeing by hand. Each Block itself is released by its unique_ptr.
    for (auto& [handle, block] : blocks_) std::free(block->data);
}

Handle HandleStore::New(int64_t size) {
    // Sizes beyond INT32_MAX are refused, so SetSize's int32 limit holds from the start. calloc
    // below zero-fills new data.
    if (size < 0 || size > INT32_MAX) return nullptr;
    if (faults_ && !faults_->Request()) return nullptr;
    const UncountedScope bookkeeping(faults_);
    // Data of size 0 still has an address, so a locked empty handle is not mistaken for a failure.
    char* data = static_cast<char*>(std::calloc(static_cast<size_t>(std::max<int64_t>(size, 1)), 1));
    if (!data) return nullptr;
    auto block = std::make_unique<Block>();
    block->data = data;
    block->size = size;
    // The Block lives on the heap behind a unique_ptr, so this address stays valid however the map
    // rearranges.
    const Handle h = &block->data;
    blocks_.emplace(h, std::move(block));
    return h;
}

Handle HandleStore::NewWithData(std::span<const uint8_t> data) {
    const Handle h = New(static_cast<int64_t>(data.size()));
    // The copy is skipped for empty data, where the one-byte allocation has nothing to receive.
    if (h && !data.empty()) std::memcpy(*h, data.data(), data.size());
    return h;
}

void HandleStore::Dispose(Handle h) {
    const auto found = blocks_.find(h);
    if (found == blocks_.end()) return;
    // A locked handle is disposed all the same. An unknown handle is ignored.
    std::free(found->second->data);
    blocks_.erase(found);
}

bool HandleStore::Owns(Handle h) const { return blocks_.count(h) != 0; }

int64_t HandleStore::Size(Handle h) const {
    const auto found = blocks_.find(h);
    return found == blocks_.end() ? -1 : found->second->size;
}

int16_t HandleStore::SetSize(Handle h, int64_t size) {
    const auto found = blocks_.find(h);
    if (found == blocks_.end() || size < 0) return kBadParameter;
    if (size > INT32_MAX) return kMemoryFull;
    Block& block = *found->second;
    // Growth of a locked block needs new memory at another address, so it is refused. Shrinking is
    // still allowed.
    if (block.lockCount > 0 && size > block.size) return kMemoryFull;  // a locked block cannot move
    // Growth is an allocation as a new handle is; shrinking gives memory back.
    if (size > block.size && faults_ && !faults_->Request()) return kMemoryFull;
    const UncountedScope bookkeeping(faults_);
    // A new block is made even for the same size or a shrink. An unlocked handle's data therefore
    // moves on every successful SetSize.
    char* data = static_cast<char*>(std::calloc(static_cast<size_t>(std::max<int64_t>(size, 1)), 1));
    if (!data) return kMemoryFull;
    std::memcpy(data, block.data, static_cast<size_t>(std::min(size, block.size)));
    // The shrunk size is recorded below, but the old allocation stays whole. Growing 100 bytes
    // locked to 40 keeps the address, and Size answers 40.
    if (block.lockCount > 0) {
        // Shrinking a locked block keeps its address.
        std::free(data);
    } else {
        std::free(block.data);
        block.data = data;
    }
    block.size = size;
    return 0;
}

char* HandleStore::Lock(Handle h) {
    const auto found = blocks_.find(h);
    if (found == blocks_.end()) return nullptr;
    // Locks nest: two Lock calls need two Unlock calls before the block can grow again.
    ++found->second->lockCount;
    return found->second->data;
}

void HandleStore::Unlock(Handle h) {
    const auto found = blocks_.find(h);
    // The count never goes below zero, so extra unlocks are harmless.
    if (found != blocks_.end() && found->second->lockCount > 0) --found->second->lockCount;
}

bool HandleStore::IsLocked(Handle h) const {
    const auto found = blocks_.find(h);
    return found != blocks_.end() && found->second->lockCount > 0;
}

std::vector<Handle> HandleStore::LiveHandles() const {
    std::vector<Handle> live;
    for (const auto& [handle, block] : blocks_) live.push_back(handle);
    return live;
}

std::vector<uint8_t> HandleStore::Bytes(Handle h) const {
    const auto found = blocks_.find(h);
    if (found == blocks_.end()) return {};
    const Block& block = *found->second;
    return std::vector<uint8_t>(block.data, block.data + block.size);
}

int16_t BufferStore::Allocate(int64_t size, BufferID* id) {
    *id = nullptr;
    // *id is nulled before this check, so every failure leaves a null id. A request equal to
    // Space() still fits.
    if (size < 0 || size > Space()) return kMemoryFull;
    if (faults_ && !faults_->Request()) return kMemoryFull;
    const UncountedScope bookkeeping(faults_);
    Buffer buffer;
    // A zero-size buffer still gets one byte, and so a distinct address to serve as its id. The
    // memory is not zeroed.
    buffer.data.reset(new (std::nothrow) char[static_cast<size_t>(std::max<int64_t>(size, 1))]);
    if (!buffer.data) return kMemoryFull;
    buffer.size = size;
    *id = reinterpret_cast<BufferID>(buffer.data.get());
    buffers_.emplace(*id, std::move(buffer));
    // Only the requested size is counted, so a zero-size buffer takes nothing from the budget.
    held_ += size;
    peak_ = std::max(peak_, held_);
    return 0;
}

char* BufferStore::Lock(BufferID id) {
    const auto found = buffers_.find(id);
    return found == buffers_.end() ? nullptr : found->second.data.get();
}

// Buffers never move, so unlocking has nothing to do and Lock always answers the same address.
void BufferStore::Unlock(BufferID) {}

void BufferStore::Free(BufferID id) {
    const auto found = buffers_.find(id);
    if (found == buffers_.end()) return;
    // Freed bytes return to Space(). The peak is left as it was.
    held_ -= found->second.size;
    buffers_.erase(found);
}

int64_t BufferStore::SizeOf(BufferID id) const {
    const auto found = buffers_.find(id);
    return found == buffers_.end() ? -1 : found->second.size;
}

}  // namespace qvhost
