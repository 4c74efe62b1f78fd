#include "kesto/image/span_list.h"

#include <algorithm>
#include <cstdlib>

#include "kesto/image/allocation.h"

namespace kesto::image {
namespace {

Mem8051Span* newSpan(Range range) {
  auto* span = static_cast<Mem8051Span*>(allocate(sizeof(Mem8051Span)));
  if (span != nullptr) *span = Mem8051Span{range.first, range.last, nullptr};
  return span;
}

}  // namespace

bool addRange(Mem8051Span& head, Range range) {
  for (const Mem8051Span* s = head.next; s != nullptr; s = s->next) {
    if (s->first <= range.first && s->last >= range.last) return true;
  }
  // Taken before anything is unlinked, so running out leaves the list as it was.
  Mem8051Span* node = newSpan(range);
  if (node == nullptr) return false;
  for (Mem8051Span* prev = &head; Mem8051Span* s = prev->next;) {
    if (s->last + 1 >= node->first && s->first <= node->last + 1) {
      node->first = std::min(node->first, s->first);
      node->last = std::max(node->last, s->last);
      prev->next = s->next;
      std::free(s);
    } else {
      prev = s;
    }
  }
  Mem8051Span* prev = &head;
  while (prev->next != nullptr && prev->next->first < node->first) prev = prev->next;
  node->next = prev->next;
  prev->next = node;
  return true;
}

bool removeRange(Mem8051Span& head, Range range) {
  for (Mem8051Span* s = head.next; s != nullptr; s = s->next) {
    if (s->first < range.first && s->last > range.last) {
      // The only span the range meets: it keeps the part below, a new node the part above.
      Mem8051Span* upper = newSpan({range.last + 1, s->last});
      if (upper == nullptr) return false;
      s->last = range.first - 1;
      upper->next = s->next;
      s->next = upper;
      return true;
    }
  }
  for (Mem8051Span* prev = &head; Mem8051Span* s = prev->next;) {
    if (range.first <= s->first && s->last <= range.last) {
      prev->next = s->next;
      std::free(s);
      continue;
    }
    if (s->first < range.first && range.first <= s->last) {
      s->last = range.first - 1;
    } else if (s->first <= range.last && range.last < s->last) {
      s->first = range.last + 1;
    }
    prev = s;
  }
  return true;
}

bool buildSpans(Mem8051Span& head, const AddressSet& addresses) {
  Mem8051Span* tail = &head;
  for (uint32_t address = 0; address < addresses.size();) {
    if (!addresses[address]) {
      ++address;
      continue;
    }
    const uint32_t first = address;
    while (address < addresses.size() && addresses[address]) ++address;
    tail->next = newSpan({first, address - 1});
    if (tail->next == nullptr) {
      clearSpans(head);
      return false;
    }
    tail = tail->next;
  }
  return true;
}

void clearSpans(Mem8051Span& head) {
  while (Mem8051Span* s = head.next) {
    head.next = s->next;
    std::free(s);
  }
}

}  // namespace kesto::image
