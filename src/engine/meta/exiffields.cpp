/*
 * Gives TOwnedBitmap value semantics: moves hand the pointer over, while a copy allocates a fresh
 * TImBitmap and Assigns the source's pixels into it, so two holders never share one picture.
 */
#include "engine/meta/exiffields.h"

#include "engine/image/imbitmap.h"

namespace scalvo {

TOwnedBitmap::TOwnedBitmap() = default;
TOwnedBitmap::~TOwnedBitmap() = default;
TOwnedBitmap::TOwnedBitmap(TOwnedBitmap&&) noexcept = default;
TOwnedBitmap& TOwnedBitmap::operator=(TOwnedBitmap&&) noexcept = default;

TOwnedBitmap::TOwnedBitmap(const TOwnedBitmap& other) {
  *this = other;
}

TOwnedBitmap& TOwnedBitmap::operator=(const TOwnedBitmap& other) {
  if (this == &other) return *this;
  // Releasing first means that copying from a holder with no picture leaves this one with none.
  bitmap_.reset();
  if (other.bitmap_) {
    bitmap_ = std::make_unique<TImBitmap>();
    bitmap_->Assign(*other.bitmap_);
  }
  return *this;
}

bool TOwnedBitmap::IsEmpty() const {
  return !bitmap_ || bitmap_->IsEmpty();
}

void TOwnedBitmap::reset(std::unique_ptr<TImBitmap> bitmap) {
  bitmap_ = std::move(bitmap);
}

// Callers that fill a thumbnail in place get an empty picture created on demand.
TImBitmap& TOwnedBitmap::Ensure() {
  if (!bitmap_) bitmap_ = std::make_unique<TImBitmap>();
  return *bitmap_;
}

}  // namespace scalvo
