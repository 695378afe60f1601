// TImageHolder: a hidden image with its file input/output and processing objects.
#pragma once

#include <memory>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/io/imageio.h"
#include "engine/proc/imageproc.h"

namespace scalvo {

// The holder may carry extra layers above its picture (layer 0). Bitmap(), Proc() and
// IO() always act on the current layer; the file parameters record stays the holder's.
class TImageHolder {
 public:
  TImageHolder() : io_(&bitmap_), proc_(&bitmap_) { proc_.Background = BackgroundColor; }
  TImageHolder(const TImageHolder&) = delete;
  TImageHolder& operator=(const TImageHolder&) = delete;

  TImBitmap& Bitmap() { return *current_; }
  const TImBitmap& Bitmap() const { return *current_; }
  TImageIO& IO() { return io_; }
  TFileParams& Params() { return io_.Params; }
  TImageProc& Proc() { return proc_; }

  bool IsEmpty() const { return current_->IsEmpty(); }
  // Releases the picture and its alpha channel, and drops every extra layer.
  void FreeImage();

  // Number of layers, the picture included (at least 1).
  int LayersCount() const { return 1 + static_cast<int>(extra_.size()); }
  // Layer i (0 = the picture); i must be below LayersCount().
  TImBitmap& Layer(int i) { return i == 0 ? bitmap_ : *extra_[i - 1]; }
  // Adds a layer of the current layer's size filled with BackgroundColor and makes it
  // current. It takes the current layer's pixel format, except that palette, float and
  // 32-bit pictures get an im24RGB layer (their fill could not show the colour). Throws
  // std::runtime_error when the holder is empty or the layer cannot be allocated.
  void LayersAdd();
  // Draws every layer in order by its alpha (none = opaque) onto a new im24RGB picture
  // filled with BackgroundColor, and leaves that as the only layer, without alpha. Layers
  // of other formats are converted on the way; an empty holder stays empty. Throws
  // std::runtime_error when the new picture cannot be allocated (the layers are then kept).
  void LayersMergeAll();
  // Drops every layer but the picture and makes the picture current again.
  void LayersClear();

  TColor BackgroundColor = 0xFFFFFF;  // white
  // The picture was turned as its row's orientation asks while it was loaded (the
  // orientation stage then only says so); FreeImage clears it.
  bool TurnedOnLoad = false;

 private:
  void MakeCurrent(TImBitmap& layer);

  TImBitmap bitmap_;  // layer 0, the same object for the holder's whole life
  std::vector<std::unique_ptr<TImBitmap>> extra_;
  TImBitmap* current_ = &bitmap_;
  TImageIO io_;
  TImageProc proc_;
};

}  // namespace scalvo
