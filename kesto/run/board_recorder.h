// A board's run as the production store records it: a sink in front of the front end's
// that passes everything on and keeps what the record tells.
#pragma once

#include <optional>
#include <string>

#include "kesto/engine/cables.h"
#include "kesto/run/run_sink.h"
#include "kesto/store/board_record.h"

namespace kesto::run {

class Job;

class BoardRecorder : public RunSink {
 public:
  explicit BoardRecorder(RunSink& sink) : sink_(sink) {}

  // The record of the run on cable that began at time and took seconds.
  store::BoardRecord record(const Job& job, const engine::CableChoice& cable,
                            const std::string& time, double seconds) const;
  // The end the run told.
  Outcome outcome() const { return outcome_; }

  void status(const std::string& text) override { sink_.status(text); }
  void position(int percent) override { sink_.position(percent); }
  bool progress(const char* text, int percent) override { return sink_.progress(text, percent); }
  void runProgress(const char* text, int percent, double elapsed, double remaining) override {
    sink_.runProgress(text, percent, elapsed, remaining);
  }
  void diagnosis(const std::string& text) override;
  void imageWritten(uint32_t bytes, uint32_t crc32, int format) override;
  bool ask(Question question, const std::string& caption, const std::string& text) override {
    return sink_.ask(question, caption, text);
  }
  void problem(Input input, const std::string& caption, const std::string& text,
               unsigned style) override;
  void port(int number, int base) override { sink_.port(number, base); }
  void queryBegins() override { sink_.queryBegins(); }
  void queryEnds() override { sink_.queryEnds(); }
  void device(const DeviceReport& report) override;
  void serial(uint64_t number) override;
  void boardImage(uint32_t bytes, uint32_t crc32, int format) override {
    sink_.boardImage(bytes, crc32, format);
  }
  void warning(const std::string& text) override { sink_.warning(text); }
  void spiClock(uint32_t hz) override { sink_.spiClock(hz); }
  void skippedText(long characters, long line) override { sink_.skippedText(characters, line); }
  void ended(Outcome outcome, uint32_t code, const std::string& message) override {
    sink_.ended(outcome, code, message);
  }
  void finished(Outcome outcome, uint32_t code, const std::string& message) override;
  void storeNote(const std::string& text) override { sink_.storeNote(text); }

 private:
  RunSink& sink_;
  std::optional<uint32_t> signature_;
  std::optional<uint64_t> serial_;
  std::optional<std::pair<uint32_t, uint32_t>> written_;  // a read's bytes and CRC-32
  std::optional<std::string> firstDifference_;
  std::string problem_;
  Outcome outcome_ = Outcome::kFailed;
  std::string message_;
};

}  // namespace kesto::run
