#include "programs/tarnelc/device_probe.h"

#include "kesto/kesto.h"
#include "programs/tarnelc/message_line.h"

namespace tarnelc {
namespace {

// What the query told: whether it found the port, and its first problem.
struct Heard {
  bool port = false;
  std::string problem;
  KestoDeviceReport report{};
};

Heard& heardOf(void* context) {
  return *static_cast<Heard*>(context);
}

}  // namespace

Probe probeDevice(const std::string& cable, float clockMHz) {
  KestoRunRequest request{};
  request.size = sizeof request;
  request.action = KESTO_ACTION_DEVICE_INFO;
  request.cable = cable.c_str();
  request.clockMHz = clockMHz;
  request.flags = KESTO_RUN_QUERY_AT_ONCE;
  Heard heard;
  // Every other report is dropped; a problem must be taken, or it would be shown.
  KestoRunSink sink{};
  sink.size = sizeof sink;
  sink.context = &heard;
  sink.port = [](void* context, int, int) { heardOf(context).port = true; };
  sink.problem = [](void* context, int, const char* caption, const char* text) {
    if (heardOf(context).problem.empty()) heardOf(context).problem = messageLine(caption, text);
  };
  sink.device = [](void* context, const KestoDeviceReport* report) {
    KestoDeviceReport& kept = heardOf(context).report;
    kept = *report;
    kept.name = kept.deviceId = kept.lockStatus[0] = kept.lockStatus[1] = nullptr;
  };
  if (kestoRun(&request, &sink) == KESTO_RUN_SUCCEEDED) {
    return {Presence::kAnswers, {}, heard.report};
  }
  if (heard.port) return {Presence::kSilent, {}};
  return {Presence::kNoPort, heard.problem};
}

}  // namespace tarnelc
