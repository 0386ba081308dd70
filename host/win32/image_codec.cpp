// WIC's PNG encoder and decoder over memory. The pixel formats are chosen so
// that nothing is converted on the way in (32bppBGRA is straight alpha, as
// PNG's RGBA is; 24bppBGR has none) and, on the way out, only into
// straight 32bppBGRA, never the premultiplied form.
#include "host/win32/image_codec.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "host/archive/dib.h"

namespace host {

namespace {

std::string Failed(const char* what, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return std::string(what) + " (" + code + ")";
}

// The decoded formats that carry alpha: a picture in one of them keeps it,
// even where every pixel happens to be opaque.
bool CarriesAlpha(const WICPixelFormatGUID& f) {
  const GUID* withAlpha[] = {&GUID_WICPixelFormat32bppBGRA,  &GUID_WICPixelFormat32bppRGBA,
                             &GUID_WICPixelFormat32bppPBGRA, &GUID_WICPixelFormat32bppPRGBA,
                             &GUID_WICPixelFormat64bppRGBA,  &GUID_WICPixelFormat64bppBGRA,
                             &GUID_WICPixelFormat64bppPRGBA};
  for (const GUID* g : withAlpha)
    if (IsEqualGUID(f, *g)) return true;
  return false;
}

}  // namespace

PngCodec::PngCodec() {
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(factory_.Put()))))
    factory_.Reset();
}

bool PngCodec::Encode(const archive::Pixels& pixels, std::string& png, std::string& why) {
  png.clear();
  if (factory_ == nullptr) {
    why = "the imaging component is missing";
    return false;
  }
  const UINT w = pixels.width, h = pixels.height;
  if (w == 0 || h == 0 || pixels.bgra.size() != std::size_t(w) * h * 4) {
    why = "no pixels to encode";
    return false;
  }
  ComPtr<IStream> stream;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  ComPtr<IPropertyBag2> options;
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.Put());
  if (SUCCEEDED(hr)) hr = factory_->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Put());
  if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache);
  if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(frame.Put(), options.Put());
  if (SUCCEEDED(hr)) hr = frame->Initialize(options.get());
  if (SUCCEEDED(hr)) hr = frame->SetSize(w, h);
  const WICPixelFormatGUID wanted = pixels.hasAlpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
  WICPixelFormatGUID format = wanted;
  if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
  if (SUCCEEDED(hr) && !IsEqualGUID(format, wanted)) {
    why = "the PNG encoder does not take the pixels as they are";
    return false;
  }
  if (SUCCEEDED(hr) && pixels.hasAlpha) {
    hr = frame->WritePixels(h, w * 4, static_cast<UINT>(pixels.bgra.size()), const_cast<BYTE*>(pixels.bgra.data()));
  } else if (SUCCEEDED(hr)) {
    // Three bytes a pixel, a band of rows at a time: no second copy of a
    // large picture.
    const UINT stride = (w * 3 + 3) & ~3u, band = 64;
    std::vector<BYTE> rows(std::size_t(stride) * band);
    for (UINT y = 0; y < h && SUCCEEDED(hr); y += band) {
      const UINT n = std::min(band, h - y);
      for (UINT r = 0; r < n; ++r) {
        const uint8_t* src = pixels.bgra.data() + (std::size_t(y) + r) * w * 4;
        BYTE* dst = rows.data() + std::size_t(r) * stride;
        for (UINT x = 0; x < w; ++x) dst[x * 3] = src[x * 4], dst[x * 3 + 1] = src[x * 4 + 1], dst[x * 3 + 2] = src[x * 4 + 2];
      }
      hr = frame->WritePixels(n, stride, stride * n, rows.data());
    }
  }
  if (SUCCEEDED(hr)) hr = frame->Commit();
  if (SUCCEEDED(hr)) hr = encoder->Commit();
  ULARGE_INTEGER end{};
  if (SUCCEEDED(hr)) hr = stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_END, &end);
  if (SUCCEEDED(hr) && end.QuadPart > 0x7FFFFFFF) hr = E_OUTOFMEMORY;
  if (SUCCEEDED(hr)) hr = stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
  if (SUCCEEDED(hr)) {
    png.resize(static_cast<std::size_t>(end.QuadPart));
    ULONG read = 0;
    hr = stream->Read(&png[0], static_cast<ULONG>(png.size()), &read);
    if (SUCCEEDED(hr) && read != png.size()) hr = E_FAIL;
  }
  if (FAILED(hr)) {
    png.clear();
    why = Failed("the PNG encoder failed", hr);
    return false;
  }
  return true;
}

archive::ImageVerdict PngCodec::Decode(std::string_view png, uint64_t limit, archive::Pixels& pixels,
                                       std::string& why) {
  pixels = archive::Pixels();
  auto broken = [&](const char* what, HRESULT hr) {
    pixels = archive::Pixels();
    why = Failed(what, hr);
    return archive::ImageVerdict::BROKEN;
  };
  if (factory_ == nullptr) return broken("the imaging component is missing", E_NOINTERFACE);
  UINT w = 0, h = 0;
  if (png.size() > 0x7FFFFFFF || !archive::PngHeaderSize(png, w, h)) return broken("the PNG has no header", E_INVALIDARG);
  uint64_t bytes = 0;
  if (!archive::PixelBytesWithin(w, h, limit, bytes)) {
    why = archive::TooLargeReason(w, h, limit);
    return archive::ImageVerdict::TOO_LARGE;
  }
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  HRESULT hr = factory_->CreateStream(stream.Put());
  // The stream reads the caller's bytes in place; they outlive the decoder.
  if (SUCCEEDED(hr))
    hr = stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(png.data())),
                                      static_cast<DWORD>(png.size()));
  if (SUCCEEDED(hr)) hr = factory_->CreateDecoder(GUID_ContainerFormatPng, nullptr, decoder.Put());
  if (SUCCEEDED(hr)) hr = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand);
  if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, frame.Put());
  UINT fw = 0, fh = 0;
  if (SUCCEEDED(hr)) hr = frame->GetSize(&fw, &fh);
  if (FAILED(hr)) return broken("the PNG could not be read", hr);
  if (fw != w || fh != h) return broken("the PNG's frame is not the size its header gives", E_INVALIDARG);
  WICPixelFormatGUID source{};
  ComPtr<IWICFormatConverter> converter;
  hr = frame->GetPixelFormat(&source);
  if (SUCCEEDED(hr)) hr = factory_->CreateFormatConverter(converter.Put());
  if (SUCCEEDED(hr))
    hr = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                               WICBitmapPaletteTypeCustom);
  if (FAILED(hr)) return broken("the PNG's pixels could not be converted", hr);
  try {
    pixels.bgra.resize(static_cast<std::size_t>(bytes));
  } catch (const std::bad_alloc&) {
    pixels = archive::Pixels();
    why = "there is no memory for the picture's pixels";
    return archive::ImageVerdict::TOO_LARGE;
  }
  hr = converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(bytes), pixels.bgra.data());
  if (FAILED(hr)) return broken("the PNG's pixels could not be read", hr);
  pixels.width = w, pixels.height = h;
  pixels.hasAlpha = CarriesAlpha(source);
  for (std::size_t i = 3; i < pixels.bgra.size() && !pixels.hasAlpha; i += 4) pixels.hasAlpha = pixels.bgra[i] != 0xFF;
  return archive::ImageVerdict::OK;
}

bool ImageFromPixels(PngCodec& codec, const archive::Pixels& pixels, std::string png, archive::Image& image,
                     std::string& why) {
  image = archive::Image();
  image.width = pixels.width, image.height = pixels.height;
  image.digest = archive::PixelDigest(pixels);
  image.png = std::move(png);
  const bool encoded = (!image.png.empty() || codec.Encode(pixels, image.png, why)) &&
                       codec.Encode(archive::Thumbnail(pixels), image.thumbnail, why);
  if (!encoded) image = archive::Image();
  return encoded;
}

archive::ImageVerdict ImageFromBlock(PngCodec& codec, ImageSource source, std::string_view block, uint64_t limit,
                                     archive::Image& image, std::string& why) {
  image = archive::Image();
  archive::Pixels pixels;
  const archive::ImageVerdict verdict = source == ImageSource::DIB ? archive::ReadDib(block, limit, pixels, why)
                                                                   : codec.Decode(block, limit, pixels, why);
  if (verdict != archive::ImageVerdict::OK) return verdict;
  const std::string kept = source == ImageSource::PNG ? std::string(block) : std::string();
  return ImageFromPixels(codec, pixels, kept, image, why) ? archive::ImageVerdict::OK : archive::ImageVerdict::BROKEN;
}

bool DibForPaste(PngCodec& codec, std::string_view png, std::string& dib, std::string& why) {
  dib.clear();
  archive::Pixels pixels;
  // The picture was within the limit when it was kept; a lower limit set
  // since does not stop its paste.
  if (codec.Decode(png, archive::ImageLimitBytes(4096), pixels, why) != archive::ImageVerdict::OK) return false;
  dib = archive::DibFromPixels(pixels);
  return true;
}

}  // namespace host
