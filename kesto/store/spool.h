// The local spool: board records that the store could not take when their board ran,
// kept one JSON object a line (with the store they belong to, its password masked)
// until they are written. Every change is made under the file's lock and replaces it
// atomically, so that stations sharing it lose nothing and write nothing twice.
#pragma once

#include <functional>
#include <string>

#include "kesto/store/board_record.h"

namespace kesto::store {

class Spool {
 public:
  explicit Spool(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }

  // The record kept for store; false with the cause when it could not be.
  bool keep(const std::string& store, const BoardRecord& record, std::string& cause) const;
  // Each record kept for store handed to write, in the order kept; those written are
  // taken out. The records still kept for store afterwards; -1 when the spool could not
  // be read or changed.
  int replay(const std::string& store,
             const std::function<bool(const BoardRecord&)>& write) const;
  // How many records are kept for store (0 without a spool); -1 when it cannot be read.
  int pending(const std::string& store) const;

 private:
  std::string path_;
};

}  // namespace kesto::store
