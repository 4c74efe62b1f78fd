// What the station page costs a station: tarnelc --loop on a virtual board that comes
// and goes through its plug file, board after board at the dialog's 300 kHz, first
// without --serve, then with it and one page following the stream; the boards' mean run
// time (their log records' seconds) both ways, and the ratio.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBoards = 10;
constexpr auto kHandTime = std::chrono::milliseconds(400);  // a board off, then the next on

struct Station {
  pid_t pid = -1;
  FILE* out = nullptr;
  FILE* err = nullptr;
};

Station start(const std::string& folder, bool serve) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) std::exit(1);
  Station s;
  s.pid = fork();
  if (s.pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    setenv("KESTO_ROOT", folder.c_str(), 1);
    setenv("KESTO_VIRTUAL_TARGET", (folder + "/board.state").c_str(), 1);
    setenv("KESTO_VIRTUAL_OPTIONS", ("plug=" + folder + "/board.plug").c_str(), 1);
    const std::string log = folder + (serve ? "/serve.log" : "/plain.log");
    std::vector<const char*> argv = {TARNELC, "--loop", "-q", "-p", KESTO_EXAMPLE_HEX,
                                     "--log", log.c_str()};
    if (serve) argv.insert(argv.end(), {"--serve", "0"});
    argv.push_back(nullptr);
    execv(TARNELC, const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  s.out = fdopen(out[0], "r");
  s.err = fdopen(err[0], "r");
  return s;
}

std::string line(FILE* stream) {
  char buffer[512];
  return std::fgets(buffer, sizeof buffer, stream) != nullptr ? buffer : "";
}

// A page that follows the stream to its end, reading all of it.
std::thread follow(int port) {
  return std::thread([port] {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    const std::string request = "GET /events HTTP/1.1\r\nHost: bench\r\n\r\n";
    if (send(fd, request.data(), request.size(), 0) < 0) return;
    char buffer[65536];
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    close(fd);
  });
}

// The mean of the records' seconds.
double meanSeconds(const std::string& log) {
  std::ifstream in(log);
  const std::regex seconds("\"seconds\":([0-9.]+)");
  double sum = 0;
  int count = 0;
  for (std::string record; std::getline(in, record);) {
    std::smatch found;
    if (std::regex_search(record, found, seconds)) {
      sum += std::stod(found[1]);
      ++count;
    }
  }
  return count == kBoards ? sum / count : -1;
}

double runBoards(const std::string& folder, bool serve) {
  const std::string plug = folder + "/board.plug";
  Station station = start(folder, serve);
  std::optional<std::thread> page;
  if (serve) {
    const std::string told = line(station.err);
    std::smatch found;
    if (!std::regex_search(told, found, std::regex("http://127\\.0\\.0\\.1:([0-9]+)/"))) {
      std::fprintf(stderr, "bench-serve: tarnelc told no page: %s", told.c_str());
      std::exit(1);
    }
    page = follow(std::stoi(found[1]));
  }
  for (int board = 1; board <= kBoards; ++board) {
    std::ofstream(plug).flush();
    const std::string shown = line(station.out);
    if (shown.rfind("Board " + std::to_string(board) + ": Operation completed", 0) != 0) {
      std::fprintf(stderr, "bench-serve: board %d: %s\n", board, shown.c_str());
      std::exit(1);
    }
    std::filesystem::remove(plug);
    std::this_thread::sleep_for(kHandTime);
  }
  kill(station.pid, SIGINT);
  int status = 0;
  waitpid(station.pid, &status, 0);
  if (page) page->join();
  std::fclose(station.out);
  std::fclose(station.err);
  return meanSeconds(folder + (serve ? "/serve.log" : "/plain.log"));
}

}  // namespace

int main() {
  std::string folder = std::filesystem::temp_directory_path().string() + "/kesto-serve-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const double plain = runBoards(folder, false);
  const double served = runBoards(folder, true);
  std::filesystem::remove_all(folder);
  if (plain <= 0 || served <= 0) {
    std::fprintf(stderr, "bench-serve: not every board was logged\n");
    return 1;
  }
  std::printf("station board, %d boards at 300 kHz: %.4f s without --serve, %.4f s with it "
              "and one page open: %.3f x\n",
              kBoards, plain, served, served / plain);
  return 0;
}
