// The single-step conversion of a stream of any length in constant memory:
// bytes in, converted bytes out, exactly the working text that results from
// loading the same bytes, converting its lines and replacing the text with the
// result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/text/code_page.h"
#include "core/convert/single_step.h"
#include "core/convert/step_rules.h"

namespace kvt7 {

class StreamConverter {
 public:
  // Receives the converted bytes in pieces of at most the buffer size.
  using Output = std::function<void(std::string_view)>;
  static constexpr std::size_t kDefaultBufferSize = std::size_t{256} << 10;

  StreamConverter(const TStepSettings& settings, CodePage cp, Output output,
                  std::size_t buffer_size = kDefaultBufferSize);
  // The same with rules (step_rules.h): a block only where they put it, in
  // the form they give. With TStepRules{} exactly the conversion above.
  StreamConverter(const TStepSettings& settings, const TStepRules& rules, CodePage cp,
                  Output output, std::size_t buffer_size = kDefaultBufferSize);
  ~StreamConverter();
  StreamConverter(const StreamConverter&) = delete;
  StreamConverter& operator=(const StreamConverter&) = delete;

  // Converts the next chunk. Returns the offset in the whole input of a NUL
  // byte when the chunk holds one (the chunk is then not converted and the
  // input must be refused), otherwise npos.
  std::size_t Feed(std::string_view chunk);

  // Converts the bytes still to come in another code page. The result is the
  // conversion of the whole input in `cp` as long as everything written so
  // far reads the same in every code page: every byte fed was below 0x80,
  // and so is every byte of the step block when a line has already ended
  // (the converter's dwell is always a plain number; block lines given with
  // the rules must be ASCII for this). This lets a caller
  // convert an ASCII beginning before it knows the code page.
  void SetCodePage(CodePage cp);

  // Ends the input: the last line, if it has no break, gets its break and
  // block, and everything left in the buffer goes to the output.
  void Finish();

  std::uint64_t bytes_in() const { return bytes_in_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint64_t bytes_in_ = 0;
};

}  // namespace kvt7
