/*
 * Shares RGBA8 targets by reference count between slots that want the same size in the same GL
 * context. Acquiring keeps a slot that still matches; otherwise it drops the old reference, then
 * joins a matching entry or allocates one. One mutex guards the list and the counts.
 */
#include "framework/passes/target_pool.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/Platform.h"

namespace qor {

namespace {

std::vector<PooledTarget*>& Pool() {
  static std::vector<PooledTarget*> pool;
  return pool;
}

std::mutex& PoolMutex() {
  static std::mutex mutex;
  return mutex;
}

// Drops one reference; the caller holds the pool mutex.
void ReleaseLocked(PoolSlot& slot) {
  if (slot == nullptr) return;
  PooledTarget* entry = slot;
  slot = nullptr;
  entry->refCount -= 1;
  // Other slots still point at this entry; only the last reference frees it.
  if (entry->refCount >= 1) return;
  auto& pool = Pool();
  auto it = std::find(pool.begin(), pool.end(), entry);
  if (it != pool.end()) pool.erase(it);
  entry->fbo.Release();
  delete entry;
}

}  // namespace

bool AcquirePooledTarget(PoolSlot& slot, int w, int h) {
  std::lock_guard<std::mutex> lock(PoolMutex());
  // The context is part of the match because framebuffer names belong to the context that made
  // them.
  void* context = platform::CurrentGLContext();
  if (slot != nullptr && slot->context == context && slot->width == w && slot->height == h &&
      slot->internalFormat == GL_RGBA8 && slot->fbo.Exists()) {
    return true;
  }
  // From here the old target is given up: if the allocation below fails, the slot stays null.
  ReleaseLocked(slot);
  for (PooledTarget* entry : Pool()) {
    if (entry->context == context && entry->width == w && entry->height == h &&
        entry->internalFormat == GL_RGBA8 && entry->fbo.Exists()) {
      entry->refCount += 1;
      slot = entry;
      return true;
    }
  }
  auto* entry = new PooledTarget();
  entry->context = context;
  entry->width = w;
  entry->height = h;
  entry->internalFormat = GL_RGBA8;
  entry->refCount = 1;
  if (!entry->fbo.Initialise(w, h, GL_RGBA8)) {
    entry->fbo.Release();
    delete entry;
    return false;
  }
  // Added only after a successful allocation, so a failed entry is never shared.
  Pool().push_back(entry);
  slot = entry;
  return true;
}

void ReleasePooledTarget(PoolSlot& slot) {
  std::lock_guard<std::mutex> lock(PoolMutex());
  ReleaseLocked(slot);
}

int PooledTargetCount() {
  std::lock_guard<std::mutex> lock(PoolMutex());
  return static_cast<int>(Pool().size());
}

}  // namespace qor
