// TImageHolder: a hidden image with its file input/output and processing objects.
#pragma once

#include "engine/image/imbitmap.h"
#include "engine/io/imageio.h"
#include "engine/proc/imageproc.h"

namespace scalvo {

class TImageHolder {
 public:
  TImageHolder() : io_(&bitmap_), proc_(&bitmap_) { proc_.Background = BackgroundColor; }
  TImageHolder(const TImageHolder&) = delete;
  TImageHolder& operator=(const TImageHolder&) = delete;

  TImBitmap& Bitmap() { return bitmap_; }
  const TImBitmap& Bitmap() const { return bitmap_; }
  TImageIO& IO() { return io_; }
  TFileParams& Params() { return io_.Params; }
  TImageProc& Proc() { return proc_; }

  bool IsEmpty() const { return bitmap_.IsEmpty(); }
  // Releases the picture and its alpha channel.
  void FreeImage() { bitmap_.FreeImage(true); }

  TColor BackgroundColor = 0xFFFFFF;  // white

 private:
  TImBitmap bitmap_;
  TImageIO io_;
  TImageProc proc_;
};

}  // namespace scalvo
