// The floor a run is measured against: reads the NC program line by line, parses every number
// in it with std::from_chars and writes two lines per input line, through one large buffer.
#include <charconv>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: floor NC OUT\n");
    return 2;
  }
  FILE* in = std::fopen(argv[1], "rb");
  FILE* out = std::fopen(argv[2], "wb");
  if (in == nullptr || out == nullptr) return 1;
  static char buffer[1 << 16];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  char line[512];
  double sum = 0.0;
  long count = 0;
  while (std::fgets(line, sizeof line, in) != nullptr) {
    const char* end = line + std::strlen(line);
    int numbers = 0;
    for (const char* p = line; p < end;) {
      if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '.') {
        double value = 0.0;
        const auto result = std::from_chars(p, end, value);
        if (result.ec == std::errc{}) {
          sum += value;
          ++numbers;
          p = result.ptr;
          continue;
        }
      }
      ++p;
    }
    std::fprintf(out, "%ld\r\n%d %.4f\r\n", ++count, numbers, sum);
  }
  const bool ok = std::fclose(out) == 0;
  std::fclose(in);
  return ok ? 0 : 1;
}
