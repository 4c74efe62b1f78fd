// A session over a link on the virtual target: the typed steps it reports and the
// texts made from them, a link that batches its words, and the claim on a link.
#include "kesto/engine/session.h"

#include <deque>
#include <memory>

#include "kesto/device/device.h"
#include "kesto/engine/parallel_port_pins.h"
#include "kesto/engine/step_texts.h"
#include "kesto/engine/transaction.h"
#include "tests/engine/device_fixture.h"
#include "tests/engine/trace_words.h"

namespace kesto::test {
namespace {

using engine::Step;
using engine::StepKind;

class StepRecorder final : public engine::StepObserver {
 public:
  bool step(const Step& step) override {
    steps.push_back(step);
    return stopAt < 0 || static_cast<int>(steps.size()) <= stopAt;
  }
  std::vector<Step> steps;
  int stopAt = -1;  // the number of steps let through before it stops the run
};

// A link that holds back every word it may until a flush, as a cable that clocks
// words in batches does, over the parallel port's link; it records whether a fixed
// wait ever found words still queued.
class BatchingLink final : public engine::Link {
 public:
  explicit BatchingLink(int portBase) : inner_(engine::parallelPortLink(portBase)) {}
  std::string claimKey() const override { return inner_->claimKey(); }
  void calibrate(float clockHz, uint32_t maxSpiHz) override {
    inner_->calibrate(clockHz, maxSpiHz);
  }
  uint32_t effectiveSpiHz() const override { return inner_->effectiveSpiHz(); }
  void hold() override { inner_->hold(); }
  void resetIntoProgramming() override {
    flush();
    inner_->resetIntoProgramming();
  }
  void extraPulse() override { inner_->extraPulse(); }
  uint32_t exchange(uint32_t word, bool carriesData) override {
    flush();
    return inner_->exchange(word, carriesData);
  }
  bool batches() const override { return true; }
  void queue(uint32_t word, bool carriesData, uint32_t* answer) override {
    queued_.push_back({word, carriesData, answer});
    ++queuedWords;
  }
  void flush() override {
    if (!queued_.empty()) ++flushes;
    for (const Queued& q : queued_) {
      const uint32_t received = inner_->exchange(q.word, q.carriesData);
      if (q.answer != nullptr) *q.answer = received;
    }
    queued_.clear();
  }
  void waitUs(uint32_t microseconds) override {
    Link::waitUs(microseconds);
    if (!queued_.empty()) ++waitsWithQueuedWords;
  }
  void sleepMs(uint32_t milliseconds) override {
    Link::sleepMs(milliseconds);
    if (!queued_.empty()) ++waitsWithQueuedWords;
  }
  void release() override {
    flush();
    inner_->release();
  }

  int queuedWords = 0;
  int flushes = 0;
  int waitsWithQueuedWords = 0;

 private:
  struct Queued {
    uint32_t word;
    bool carriesData;
    uint32_t* answer;
  };
  std::unique_ptr<engine::Link> inner_;
  std::vector<Queued> queued_;
};

class Sessions : public DeviceTest {
 protected:
  // Two pages' worth of data: 0x0000-0x0003 and 0x0100-0x0101 (pages 0 and 2).
  void twoPages(Image& image) {
    image.write(0x0000, {0x02, 0x00, 0x03, 0xF8});
    image.write(0x0100, {0x5A, 0xA5});
  }
  uint32_t programAndVerify(engine::Link& link, Mem8051* image, StepRecorder& recorder) {
    engine::Session session(link);
    EXPECT_TRUE(session.claimed());
    session.observe(&recorder);
    return engine::runTransaction(session, {image, kFastClockHz, kFastSpiHz,
                                            KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, 0,
                                            nullptr});
  }
  std::vector<uint32_t> wordsSent() const {
    std::vector<uint32_t> sent;
    for (const TracedWord& w : tracedWords(target->trace())) sent.push_back(w.sent);
    return sent;
  }
};

TEST_F(Sessions, AProgramAndVerifyReportsEachStepTypedAndItsTextAsTheCallbackGetsIt) {
  open();
  Image image;
  twoPages(image);
  const std::unique_ptr<engine::Link> link = engine::parallelPortLink(base);
  StepRecorder recorder;
  ASSERT_EQ(programAndVerify(*link, image.get(), recorder), KESTO_RESULT_SUCCESS);

  const struct {
    StepKind kind;
    int page, pagesDone, pages;
    uint32_t bytes;
  } expected[] = {
      {StepKind::checkingForDevice, 0, 0, 0, 0},
      {StepKind::settingWriteCycleTime, 0, 0, 0, 0},
      {StepKind::erasing, 0, 0, 0, 0},
      {StepKind::settingWriteCycleTime, 0, 0, 0, 0},
      {StepKind::programmingPage, 0, 0, 2, 128},
      {StepKind::programmingPage, 2, 1, 2, 128},
      {StepKind::verifyingPage, 0, 0, 2, 4},
      {StepKind::verifyingPage, 2, 1, 2, 2},
  };
  ASSERT_EQ(recorder.steps.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const Step& s = recorder.steps[i];
    EXPECT_EQ(s.kind, expected[i].kind);
    EXPECT_EQ(s.page, expected[i].page);
    EXPECT_EQ(s.pagesDone, expected[i].pagesDone);
    EXPECT_EQ(s.pages, expected[i].pages);
    EXPECT_EQ(s.bytes, expected[i].bytes);
    EXPECT_EQ(s.passes, 0);
  }

  // The C interface's transaction reports the same steps as the texts made from them.
  ASSERT_EQ(run(image.get(), KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY), KESTO_RESULT_SUCCESS);
  ASSERT_EQ(progress.reports.size(), recorder.steps.size());
  for (size_t i = 0; i < recorder.steps.size(); ++i) {
    EXPECT_EQ(progress.reports[i].text, engine::stepText(recorder.steps[i]));
    EXPECT_EQ(progress.reports[i].percent,
              engine::stepPercent(recorder.steps[i], KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY));
  }
  EXPECT_EQ(progress.reports[5].text, "Programming Memory. (Page 0x02)");
  EXPECT_EQ(progress.reports[7].text, "Verifying (Page 0x02).");
}

TEST_F(Sessions, AnObserverThatSaysStopEndsTheRunBeforeTheStep) {
  open();
  Image image;
  twoPages(image);
  const std::unique_ptr<engine::Link> link = engine::parallelPortLink(base);
  StepRecorder recorder;
  recorder.stopAt = 4;  // through the erase, stopped at the first page
  ASSERT_EQ(programAndVerify(*link, image.get(), recorder), KESTO_RESULT_STOPPED);
  EXPECT_EQ(recorder.steps.back().kind, StepKind::programmingPage);
  EXPECT_EQ(count(vtarget::InstructionKind::loadPageByte), 0u);
  EXPECT_EQ(count(vtarget::InstructionKind::chipErase), 1u);
}

TEST_F(Sessions, ABatchingLinkSendsTheSameWordsAndKeepsEveryWait) {
  open();
  Image image;
  twoPages(image);
  const std::unique_ptr<engine::Link> plain = engine::parallelPortLink(base);
  StepRecorder plainSteps;
  target->clearStatistics();
  ASSERT_EQ(programAndVerify(*plain, image.get(), plainSteps), KESTO_RESULT_SUCCESS);
  const std::vector<uint32_t> wordByWord = wordsSent();

  BatchingLink batching(base);
  StepRecorder batchedSteps;
  target->clearStatistics();
  ASSERT_EQ(programAndVerify(batching, image.get(), batchedSteps), KESTO_RESULT_SUCCESS);
  EXPECT_EQ(wordsSent(), wordByWord);
  EXPECT_EQ(batchedSteps.steps.size(), plainSteps.steps.size());
  // Two pages of loads and their writes, and the verify's two spans, went out in batches.
  EXPECT_EQ(batching.queuedWords, 2 * (128 + 1) + 4 + 2);
  EXPECT_GE(batching.flushes, 4);
  EXPECT_EQ(batching.waitsWithQueuedWords, 0);
  EXPECT_GE(stats().shortestGapAfterWritePageNs, uint64_t{device::kQM4870.pageWaitUs} * 1000);

  // A verify against other bytes fails on the batched answers too.
  Image other;
  other.write(0x0100, {0x5A, 0xA4});
  engine::Session session(batching);
  EXPECT_EQ(engine::runTransaction(session, {other.get(), kFastClockHz, kFastSpiHz,
                                             KESTO_ACTION_VERIFY, 0, nullptr}),
            KESTO_RESULT_VERIFY_FAILED);
}

TEST_F(Sessions, OneSessionAtATimeHoldsALink) {
  open();
  const std::unique_ptr<engine::Link> link = engine::parallelPortLink(base);
  {
    engine::Session first(*link);
    ASSERT_TRUE(first.claimed());
    const std::unique_ptr<engine::Link> same = engine::parallelPortLink(base);
    engine::Session second(*same);
    EXPECT_FALSE(second.claimed());
    EXPECT_EQ(kestoQM4870SPItransaction(nullptr, base, kFastClockHz, kFastSpiHz,
                                        KESTO_ACTION_SIGNATURE, 0, nullptr, nullptr),
              KESTO_RESULT_PORT_BUSY);
  }
  engine::Session later(*link);
  EXPECT_TRUE(later.claimed());
}

}  // namespace
}  // namespace kesto::test
