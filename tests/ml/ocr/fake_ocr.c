/* A stand-in libOCR that records the arguments of its last call, for checking the caller. */
#include <stdint.h>
#include <string.h>

typedef struct {
  const char* text;
  const char* hocrText;
  int32_t meanConfidence;
} OCRReturnableStruct;

typedef struct {
  int32_t firstPixel;
  int32_t width;
  int32_t height;
  int32_t channels;
  int32_t bytesPerLine;
  char dataPath[256];
  int32_t calls;
} FakeOcrCall;

static FakeOcrCall lastCall;

__attribute__((visibility("default"))) const FakeOcrCall* fake_ocr_last_call(void) { return &lastCall; }

/* A data path of "null" makes the fake answer without text. */
__attribute__((visibility("default"))) OCRReturnableStruct run_ocr(const int32_t* pixels, int32_t width,
                                                                   int32_t height, int32_t channels,
                                                                   int32_t bytesPerLine, const char* dataPath) {
  lastCall.firstPixel = pixels[0];
  lastCall.width = width;
  lastCall.height = height;
  lastCall.channels = channels;
  lastCall.bytesPerLine = bytesPerLine;
  strncpy(lastCall.dataPath, dataPath, sizeof lastCall.dataPath - 1);
  lastCall.calls++;
  OCRReturnableStruct result = {"fake text", "<div class='ocr_page'></div>", 42};
  if (strcmp(dataPath, "null") == 0) result.text = 0;
  return result;
}
