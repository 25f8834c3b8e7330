/*
 * Builds small WAV and AVI files in memory and feeds them to the platform media reader. It checks
 * the stream facts the reader reports and, for video, the first frame it hands back as a top-down
 * BGRA bitmap. Little-endian writers and the openChunk/closeChunk pair assemble the RIFF
 * containers, patching each chunk's size once its body is complete, so chunks are closed innermost
 * first. Tests that need the platform's media components skip when the reader reports none, and
 * the video test accepts a frame-less result under Wine. One test drives the frame scaler
 * directly, and the last checks the messages for bytes no reader can take.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "english_catalogue.h"
#include "ui/foundation/localisation.h"
#include "ui/preview/image_decode.h"
#include "ui/preview/media_facts.h"

namespace tolzeb::ui {
namespace {

// Writes the value's four bytes lowest first, as RIFF sizes and header fields require; 16036
// (0x3EA4) becomes A4 3E 00 00.
void putWaveLe32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
// The two-byte counterpart, also lowest byte first.
void put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

// One second of a quiet 8 kHz mono 16-bit tone.
std::vector<uint8_t> makeWav() {
  const uint32_t rate = 8000;
  // One second of 16-bit mono: 8000 samples x 2 bytes = 16000.
  const uint32_t dataBytes = rate * 2;
  std::vector<uint8_t> out;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts everything after this field: "WAVE" (4), the fmt chunk header and body (8
  // + 16) and the data header (8) make 36, plus 16000 sample bytes.
  putWaveLe32(out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  // The fmt fields that follow are body length 16, format tag, channels, sample rate, byte rate
  // (8000 x 2), block align (2 bytes a frame) and bits per sample.
  putWaveLe32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);
  putWaveLe32(out, rate);
  putWaveLe32(out, rate * 2);
  put16(out, 2);
  put16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  putWaveLe32(out, dataBytes);
  // Eight samples high then eight low give a square wave with a 16-sample period; the int -1000
  // cast to uint16_t keeps its two's-complement bits, 0xFC18. Exactly `rate` samples are written,
  // one second.
  for (uint32_t i = 0; i < rate; ++i) put16(out, uint16_t((i % 16) < 8 ? 1000 : -1000));
  return out;
}

// Copies the four characters of a code without the literal's terminating zero; the array reference
// makes a literal of any other length fail to compile.
void putCode(std::vector<uint8_t>& out, const char (&code)[5]) { out.insert(out.end(), code, code + 4); }

// Appends a chunk (or a LIST with its form type) and returns where its size field sits, to be
// filled in by `closeChunk` once its body is written.
size_t openChunk(std::vector<uint8_t>& out, const char (&code)[5], const char* form = nullptr) {
  putCode(out, code);
  const size_t sizeAt = out.size();
  // A zero placeholder for the size; for RIFF and LIST the form type goes after it, so the form
  // type is counted in the size.
  putWaveLe32(out, 0);
  if (form) out.insert(out.end(), form, form + 4);
  return sizeAt;
}
void closeChunk(std::vector<uint8_t>& out, size_t sizeAt) {
  // The size counts every byte after the four-byte size field, including a LIST's form type and
  // nested chunks, but not the pad byte added below; an avih chunk with 14 four-byte fields gets
  // 56.
  const uint32_t size = uint32_t(out.size() - sizeAt - 4);
  for (int i = 0; i < 4; ++i) out[sizeAt + i] = uint8_t(size >> (8 * i));
  // Chunks start on even offsets, so an odd body gets one zero pad byte outside its counted size.
  if (out.size() % 2) out.push_back(0);
}

struct Bgr {
  uint8_t blue, green, red;
};

// One second of uncompressed 24-bit video at 10 frames a second, `width` x `height` pixels, its
// top half `top` and its bottom half `bottom`: an AVI with one stream and an index.
std::vector<uint8_t> makeAvi(uint32_t width, uint32_t height, Bgr top, Bgr bottom) {
  const uint32_t frames = 10;
  // Each bitmap row is padded to a multiple of four bytes: a 64-pixel row is already 192 bytes,
  // while a 5-pixel row of 15 bytes rounds up to 16.
  const uint32_t rowBytes = (width * 3 + 3) & ~3u;
  // For 64 x 48 this is 192 x 48 = 9216 bytes a frame.
  const uint32_t frameBytes = rowBytes * height;
  std::vector<uint8_t> frame(frameBytes, 0);
  for (uint32_t row = 0; row < height; ++row) {
    // Rows are stored bottom row first.
    const Bgr color = row < height / 2 ? bottom : top;
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* pixel = frame.data() + row * rowBytes + x * 3;
      pixel[0] = color.blue;
      pixel[1] = color.green;
      pixel[2] = color.red;
    }
  }
  std::vector<uint8_t> out;
  // Each open returns the offset of its own size field; the closes below run in reverse order,
  // inner chunk first, so each outer size includes its finished children.
  const size_t riff = openChunk(out, "RIFF", "AVI ");
  const size_t hdrl = openChunk(out, "LIST", "hdrl");
  const size_t avih = openChunk(out, "avih");
  // Main header: 100000 microseconds a frame (10 a second), maximum bytes a second, padding
  // granularity, flags, total frames, initial frames, stream count, suggested buffer size, width,
  // height and four reserved fields.
  for (uint32_t value : {100000u, frameBytes * 10, 0u, 0x10u /* has an index */, frames, 0u, 1u, frameBytes, width,
                         height, 0u, 0u, 0u, 0u})
    putWaveLe32(out, value);
  closeChunk(out, avih);
  const size_t strl = openChunk(out, "LIST", "strl");
  const size_t strh = openChunk(out, "strh");
  putCode(out, "vids");
  putCode(out, "DIB ");
  // After type and handler come flags, priority and language, initial frames, scale and rate (10 /
  // 1 = 10 frames a second), start, length in frames, suggested buffer size, quality (all ones)
  // and sample size. The frame rectangle follows as four 16-bit values.
  for (uint32_t value : {0u, 0u, 0u, 1u /* scale */, 10u /* rate */, 0u, frames, frameBytes, 0xFFFFFFFFu, 0u})
    putWaveLe32(out, value);
  for (uint16_t value : {uint16_t(0), uint16_t(0), uint16_t(width), uint16_t(height)}) put16(out, value);
  closeChunk(out, strh);
  const size_t strf = openChunk(out, "strf");
  // The stream format is a 40-byte bitmap info header: size, width, height, one plane, 24 bits a
  // pixel, then compression 0, image size and four zero fields.
  putWaveLe32(out, 40);
  putWaveLe32(out, width);
  putWaveLe32(out, height);  // positive: bottom-up rows
  put16(out, 1);
  put16(out, 24);
  for (uint32_t value : {0u, frameBytes, 0u, 0u, 0u, 0u}) putWaveLe32(out, value);
  closeChunk(out, strf);
  closeChunk(out, strl);
  closeChunk(out, hdrl);
  const size_t movi = openChunk(out, "LIST", "movi");
  const size_t moviStart = movi + 4;  // index offsets count from the "movi" form type
  std::vector<uint32_t> offsets;
  for (uint32_t i = 0; i < frames; ++i) {
    // The first frame chunk sits at offset 4, just after the form type, and each later one is 8 +
    // 9216 = 9224 bytes further for a 64 x 48 frame.
    offsets.push_back(uint32_t(out.size() - moviStart));
    const size_t chunk = openChunk(out, "00db");
    out.insert(out.end(), frame.begin(), frame.end());
    closeChunk(out, chunk);
  }
  closeChunk(out, movi);
  const size_t idx1 = openChunk(out, "idx1");
  // Each frame gets one 16-byte index entry: chunk id, flags, offset and frame size.
  for (uint32_t offset : offsets) {
    putCode(out, "00db");
    putWaveLe32(out, 0x10);  // key frame
    putWaveLe32(out, offset);
    putWaveLe32(out, frameBytes);
  }
  closeChunk(out, idx1);
  closeChunk(out, riff);
  return out;
}

bool runningUnderWine() {
  // Wine's ntdll exports wine_get_version and Windows' does not, so finding the export means the
  // test runs under Wine.
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

using PlatformMediaTest = EnglishCatalogueTest;

TEST_F(PlatformMediaTest, WavEntryFacts) {
  const MediaReader reader = platformMediaReader();
  // Both callbacks are asserted set before available() is called through one, so an empty reader
  // fails instead of crashing.
  ASSERT_TRUE(reader.available && reader.read);
  if (!reader.available()) GTEST_SKIP() << "no media components on this system";
  MediaInfo info;
  PreviewImage image;
  std::wstring message;
  // The cancel check always answers false, so the read runs to its end; the message is narrowed to
  // a std::string only for the failure output.
  ASSERT_TRUE(reader.read(makeWav(), kMediaFrameLongestSide, info, image, message, [] { return false; }))
      << std::string(message.begin(), message.end());
  EXPECT_TRUE(info.hasAudio);
  EXPECT_FALSE(info.hasVideo);
  EXPECT_EQ(info.audioCodec, L"PCM");
  EXPECT_EQ(info.sampleRate, 8000u);
  EXPECT_EQ(info.channels, 1u);
  EXPECT_EQ(info.bitsPerSample, 16u);
  EXPECT_TRUE(info.durationKnown);
  EXPECT_NEAR(info.durationSeconds, 1.0, 0.01);
  // A sound-only entry leaves the image at width 0.
  EXPECT_EQ(image.width, 0u);
}

TEST_F(PlatformMediaTest, VideoEntryFactsAndFrame) {
  const MediaReader reader = platformMediaReader();
  if (!reader.available()) GTEST_SKIP() << "no media components on this system";
  const Bgr red{0, 0, 255};
  const Bgr blue{255, 0, 0};
  WorkerApartment apartment;
  PreviewResult result;
  previewMedia(makeAvi(64, 48, red, blue), result, [] { return false; }, reader);
  ASSERT_EQ(result.state, PreviewState::Ready) << std::string(result.message.begin(), result.message.end());
  EXPECT_TRUE(result.hasVideo);
  EXPECT_FALSE(result.hasAudio);
  EXPECT_EQ(result.videoWidth, 64u);
  EXPECT_EQ(result.videoHeight, 48u);
  // Ten frames at 10 frames a second give the one-second duration checked next.
  EXPECT_NEAR(result.frameRate, 10.0, 0.01);
  EXPECT_TRUE(result.durationKnown);
  EXPECT_NEAR(result.durationSeconds, 1.0, 0.01);
  if (runningUnderWine()) {
    // Wine 8's source reader offers this stream as RGB24, NV12, YV12, YUY2, IYUV and I420 only
    // and refuses RGB32 (MF_E_TOPO_CODEC_NOT_FOUND): it inserts no converter. The entry is then
    // shown with its facts and without a frame.
    EXPECT_TRUE(result.noVideoFrame);
    EXPECT_EQ(result.image.width, 0u);
    EXPECT_TRUE(result.image.pixels.empty());
    return;
  }
  ASSERT_FALSE(result.noVideoFrame);
  const PreviewImage& image = result.image;
  ASSERT_EQ(image.width, 64u);
  ASSERT_EQ(image.height, 48u);
  // Four bytes a pixel with no row padding: 64 x 4 = 256 bytes a row, 12288 bytes for 48 rows.
  EXPECT_EQ(image.stride, 64u * 4);
  EXPECT_FALSE(image.scaled);
  ASSERT_EQ(image.pixels.size(), size_t(64) * 4 * 48);
  // Top row first, in BGRA, opaque.
  const auto pixelAt = [&](uint32_t x, uint32_t y) { return image.pixels.data() + y * image.stride + x * 4; };
  // Row 4 lies in the red top half and row 44 in the blue bottom half, both well away from the
  // boundary at row 24. The tolerance of 8 lets a converted value come out slightly off pure 0 or
  // 255.
  const uint8_t* topPixel = pixelAt(32, 4);
  const uint8_t* bottomPixel = pixelAt(32, 44);
  EXPECT_NEAR(topPixel[2], 255, 8);
  EXPECT_NEAR(topPixel[0], 0, 8);
  EXPECT_NEAR(bottomPixel[0], 255, 8);
  EXPECT_NEAR(bottomPixel[2], 0, 8);
  EXPECT_EQ(topPixel[3], 255);
  EXPECT_EQ(bottomPixel[3], 255);
}

TEST_F(PlatformMediaTest, LargeFramesAreScaledToTheLongestSide) {
  WorkerApartment apartment;  // the preview worker's apartment, where the scaler runs
  PreviewImage image;
  // The longer side is 4000, and the expected result shrinks both sides by 2560 / 4000 = 0.64 to
  // 2560 x 64, while sourceWidth keeps 4000.
  image.width = image.sourceWidth = 4000;
  image.height = image.sourceHeight = 100;
  image.stride = 4000 * 4;
  image.pixels.resize(size_t(image.stride) * image.height);
  // Every pixel gets the same BGRA value, so any sample of the scaled image should come out within
  // 2 of it.
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = 200;
    image.pixels[i + 1] = 100;
    image.pixels[i + 2] = 50;
    image.pixels[i + 3] = 255;
  }
  ASSERT_TRUE(frameToBitmap(image, kMediaFrameLongestSide));
  EXPECT_EQ(image.width, 2560u);
  EXPECT_EQ(image.height, 64u);
  EXPECT_EQ(image.stride, 2560u * 4);
  EXPECT_EQ(image.sourceWidth, 4000u);
  EXPECT_TRUE(image.scaled);
  ASSERT_EQ(image.pixels.size(), size_t(2560) * 4 * 64);
  // The middle sample is row 32, column 1280, at byte 32 x 10240 + 1280 x 4.
  const uint8_t* middle = image.pixels.data() + 32 * image.stride + 1280 * 4;
  EXPECT_NEAR(middle[0], 200, 2);
  EXPECT_NEAR(middle[1], 100, 2);
  EXPECT_NEAR(middle[2], 50, 2);

  // A 2 x 2 frame is already within the limit: the call still succeeds, keeps its size and does
  // not mark it scaled.
  PreviewImage small;
  small.width = small.height = 2;
  small.stride = 8;
  small.pixels.assign(16, 7);
  EXPECT_TRUE(frameToBitmap(small, kMediaFrameLongestSide));
  EXPECT_FALSE(small.scaled);
  EXPECT_EQ(small.width, 2u);
}

TEST_F(PlatformMediaTest, BytesNoReaderTakesEndWithAMessage) {
  const MediaReader reader = platformMediaReader();
  if (!reader.available()) GTEST_SKIP() << "no media components on this system";
  struct Case {
    std::vector<uint8_t> bytes;
    const char* key;
  };
  // Empty bytes and 64 bytes of one repeated value each make the read return false with the
  // message for their own catalogue key.
  const Case cases[] = {
      {{}, "previewerror.media_nothing_to_read"},
      {std::vector<uint8_t>(64, 0x5A), "filetype.no_decoder"},
  };
  for (const Case& c : cases) {
    MediaInfo info;
    PreviewImage image;
    std::wstring message;
    EXPECT_FALSE(reader.read(c.bytes, kMediaFrameLongestSide, info, image, message, [] { return false; })) << c.key;
    EXPECT_EQ(message, i18n::translate(c.key)) << c.key;
  }
}

}  // namespace
}  // namespace tolzeb::ui
