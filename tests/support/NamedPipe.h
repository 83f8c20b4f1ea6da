// A named pipe where a file is expected (made at construction, removed at destruction), for
// the tests that a reader never waits on one. Code that opens it as a file waits in open()
// for a writer that never comes: RunWithoutWaiting runs the code under test and, should it
// not be done within a minute, lets it go from a watching thread (which opens the pipe for
// writing and closes it again, so that the reader sees an empty file), and reports that it
// waited.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

class TNamedPipe {
 public:
  explicit TNamedPipe(std::string Path) : FPath(std::move(Path)) { FMade = ::mkfifo(FPath.c_str(), 0644) == 0; }
  ~TNamedPipe() {
    if (FMade) ::unlink(FPath.c_str());
  }
  TNamedPipe(const TNamedPipe&) = delete;
  TNamedPipe& operator=(const TNamedPipe&) = delete;
  bool Made() const { return FMade; }
  const std::string& Path() const { return FPath; }

  // Runs Work on this thread; false when it waited on the pipe.
  bool RunWithoutWaiting(const std::function<void()>& Work) {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false, waited = false;
    std::thread watch([&] {
      std::unique_lock<std::mutex> hold(lock);
      for (auto limit = std::chrono::milliseconds(60000); !changed.wait_for(hold, limit, [&] { return done; });
           limit = std::chrono::milliseconds(100)) {
        waited = true;
        const int fd = ::open(FPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
      }
    });
    auto finish = [&] {
      {
        std::lock_guard<std::mutex> hold(lock);
        done = true;
      }
      changed.notify_one();
      watch.join();
    };
    try {
      Work();
    } catch (...) {
      finish();
      throw;
    }
    finish();
    return !waited;
  }

 private:
  std::string FPath;
  bool FMade = false;
};

}  // namespace testing_support
