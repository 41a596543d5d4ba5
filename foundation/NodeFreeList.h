#pragma once

namespace kiv {

// Keeps the nodes a container has let go of and hands them out again, so that a table in its
// steady state adds and removes without touching the heap. Like the block pool it never
// shrinks: it holds as many spare nodes as the container once had in use. `Node` needs a
// `next` link, which the list borrows while the node is spare.
template <class Node>
class NodeFreeList {
public:
    NodeFreeList() = default;
    NodeFreeList(const NodeFreeList&) = delete;
    NodeFreeList& operator=(const NodeFreeList&) = delete;
    ~NodeFreeList() {
        while (head_ != nullptr) {
            Node* node = head_;
            head_ = node->next;
            delete node;
        }
    }

    // A spare node with its `next` link cleared (other fields keep what they held), or a new
    // one; throws std::bad_alloc when the heap is exhausted.
    Node* take() {
        if (head_ == nullptr) return new Node();
        Node* node = head_;
        head_ = node->next;
        node->next = nullptr;
        return node;
    }

    void give(Node* node) {
        node->next = head_;
        head_ = node;
    }

private:
    Node* head_ = nullptr;
};

}  // namespace kiv
