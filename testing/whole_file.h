// Whole files in one go, as the tests and the benchmarks use them: a working
// text loaded from a file and saved to one, bytes saved through the safe
// writer. The program loads in steps (TextLoad, StartLoad/StepLoad/
// FinishLoad of WorkingText) and exports through the text box's long work.
#pragma once

#include <string>
#include <string_view>

#include "core/document/text_load.h"
#include "core/document/working_text.h"
#include "core/files/file_io.h"
#include "core/text/code_page.h"

namespace kvt7::testing {

// Saves bytes to a file through a SafeFileWriter, rewriting it in place
// where no new file can take its place.
inline void WriteWholeFile(const std::string& name, std::string_view bytes) {
  SafeFileWriter writer(name, SafeFileWriter::NoTemporary::kRewriteTarget, bytes.size());
  writer.Write(bytes);
  writer.Commit();
}

// The whole load at once; the text's code page afterwards.
inline CodePage LoadWhole(WorkingText& text, TextLoad& load) {
  text.StartLoad(load);
  try {
    while (!text.StepLoad(load, std::string::npos)) {
    }
  } catch (...) {
    text.AbandonLoad();
    throw;
  }
  return text.FinishLoad(load);
}

// Replaces the whole text with the file's bytes, breaks normalised. Only a
// regular file is loaded; a file holding a NUL byte is refused. On failure
// the text is unchanged. Fails with EFOpenError, EReadError or
// EInvalidOperation.
inline void LoadFromFile(WorkingText& text, const std::string& name) {
  TextLoad load(name, text.capacity(), text.code_page());
  LoadWhole(text, load);
}

// The same, but the code page is first taken from the file's bytes
// (DetectCodePage in encoding_detect.h) and kept for the text and its later
// replacements; returns it. On failure the text and its code page are
// unchanged.
inline CodePage LoadFromFileDetectingCodePage(WorkingText& text, const std::string& name) {
  TextLoad load(name, text.capacity());
  return LoadWhole(text, load);
}

// Writes exactly the text's bytes. Fails with EFCreateError or EWriteError;
// the text is unchanged either way.
inline void SaveToFile(const WorkingText& text, const std::string& name) {
  WriteWholeFile(name, text.Text());
}

}  // namespace kvt7::testing
