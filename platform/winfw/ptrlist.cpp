// The pointer list: nodes come from blocks of `block_size` nodes and go back
// to a free chain, so adding and removing in a long-lived list allocates
// rarely.
#include <cstdlib>

#include "platform/winfw/winfw.h"

namespace winfw {

struct CPtrList::Node {
  Node* next;
  Node* prev;
  void* data;
};

namespace {

template <typename N>
POSITION Pos(N* node) {
  return reinterpret_cast<POSITION>(node);
}

}  // namespace

CPtrList::CPtrList(int block_size) : block_size_(block_size < 1 ? 1 : block_size) {}

CPtrList::~CPtrList() {
  RemoveAll();
  for (Node* block : blocks_) delete[] block;
}

CPtrList::Node* CPtrList::NewNode(Node* prev, Node* next) {
  if (free_ == nullptr) {
    Node* block = new Node[static_cast<size_t>(block_size_)];
    blocks_.push_back(block);
    for (int i = block_size_ - 1; i >= 0; --i) {
      block[i].next = free_;
      free_ = &block[i];
    }
  }
  Node* node = free_;
  free_ = free_->next;
  node->prev = prev;
  node->next = next;
  node->data = nullptr;
  ++count_;
  return node;
}

void CPtrList::FreeNode(Node* node) {
  node->next = free_;
  free_ = node;
  --count_;
}

void*& CPtrList::GetHead() { return head_->data; }
void*& CPtrList::GetTail() { return tail_->data; }

POSITION CPtrList::AddHead(void* value) {
  Node* node = NewNode(nullptr, head_);
  node->data = value;
  if (head_ != nullptr)
    head_->prev = node;
  else
    tail_ = node;
  head_ = node;
  return Pos(node);
}

POSITION CPtrList::AddTail(void* value) {
  Node* node = NewNode(tail_, nullptr);
  node->data = value;
  if (tail_ != nullptr)
    tail_->next = node;
  else
    head_ = node;
  tail_ = node;
  return Pos(node);
}

void* CPtrList::RemoveHead() {
  void* value = head_->data;
  RemoveAt(Pos(head_));
  return value;
}

void* CPtrList::RemoveTail() {
  void* value = tail_->data;
  RemoveAt(Pos(tail_));
  return value;
}

void CPtrList::RemoveAt(POSITION position) {
  Node* node = reinterpret_cast<Node*>(position);
  if (node == nullptr) return;
  if (node->prev != nullptr)
    node->prev->next = node->next;
  else
    head_ = node->next;
  if (node->next != nullptr)
    node->next->prev = node->prev;
  else
    tail_ = node->prev;
  FreeNode(node);
}

void CPtrList::RemoveAll() {
  while (head_ != nullptr) RemoveAt(Pos(head_));
}

POSITION CPtrList::GetHeadPosition() const { return Pos(head_); }
POSITION CPtrList::GetTailPosition() const { return Pos(tail_); }

void*& CPtrList::GetNext(POSITION& position) const {
  Node* node = reinterpret_cast<Node*>(position);
  position = Pos(node->next);
  return node->data;
}

void*& CPtrList::GetPrev(POSITION& position) const {
  Node* node = reinterpret_cast<Node*>(position);
  position = Pos(node->prev);
  return node->data;
}

void*& CPtrList::GetAt(POSITION position) const { return reinterpret_cast<Node*>(position)->data; }

POSITION CPtrList::InsertBefore(POSITION position, void* value) {
  Node* at = reinterpret_cast<Node*>(position);
  if (at == nullptr) return AddHead(value);
  Node* node = NewNode(at->prev, at);
  node->data = value;
  if (at->prev != nullptr)
    at->prev->next = node;
  else
    head_ = node;
  at->prev = node;
  return Pos(node);
}

POSITION CPtrList::InsertAfter(POSITION position, void* value) {
  Node* at = reinterpret_cast<Node*>(position);
  if (at == nullptr) return AddTail(value);
  Node* node = NewNode(at, at->next);
  node->data = value;
  if (at->next != nullptr)
    at->next->prev = node;
  else
    tail_ = node;
  at->next = node;
  return Pos(node);
}

POSITION CPtrList::Find(void* value, POSITION start) const {
  Node* node = start == nullptr ? head_ : reinterpret_cast<Node*>(start)->next;
  for (; node != nullptr; node = node->next)
    if (node->data == value) return Pos(node);
  return nullptr;
}

POSITION CPtrList::FindIndex(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  Node* node = head_;
  while (index-- > 0) node = node->next;
  return Pos(node);
}

}  // namespace winfw
