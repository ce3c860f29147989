#pragma once
// The parse tree of one template. Trees are immutable once parsed and are
// shared between sets and threads; what differs per set (the escaping chosen
// for each action) lives beside the tree, indexed by the nodes' `slot`.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/tmpl/value.h"

namespace vrn::platform::tmpl::detail {

enum class NodeType : uint8_t {
  List,
  Text,
  Action,
  If,
  Range,
  With,
  Template,
  Break,
  Continue,
  Pipe,
  Command,
  Field,     // .A.B
  Variable,  // $x.A.B
  Chain,     // (pipeline).A.B
  Dot,
  Nil,
  Bool,
  Number,
  String,
  Identifier,  // a function name
};

struct Node {
  Node(NodeType t, uint32_t p) : type(t), pos(p) {}
  virtual ~Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  NodeType type;
  uint32_t pos;  // byte offset in the source
};

struct ListNode : Node {
  ListNode(uint32_t p, uint32_t s) : Node(NodeType::List, p), slot(s) {}
  std::vector<std::unique_ptr<Node>> nodes;
  uint32_t slot;
};

struct TextNode : Node {
  TextNode(uint32_t p, std::string t, uint32_t s) : Node(NodeType::Text, p), text(std::move(t)), slot(s) {}
  std::string text;
  uint32_t slot;
};

struct CommandNode;

struct PipeNode : Node {
  explicit PipeNode(uint32_t p) : Node(NodeType::Pipe, p) {}
  bool isAssign = false;             // "=" rather than ":="
  std::vector<std::string> decl;     // declared or assigned variables, "$x"
  std::vector<std::unique_ptr<CommandNode>> cmds;
  uint32_t end = 0;                  // byte offset after the pipeline
};

struct CommandNode : Node {
  explicit CommandNode(uint32_t p) : Node(NodeType::Command, p) {}
  std::vector<std::unique_ptr<Node>> args;
  uint32_t end = 0;
};

struct ActionNode : Node {
  ActionNode(uint32_t p, uint32_t s) : Node(NodeType::Action, p), slot(s) {}
  std::unique_ptr<PipeNode> pipe;
  uint32_t slot;
};

// if, range and with.
struct BranchNode : Node {
  BranchNode(NodeType t, uint32_t p) : Node(t, p) {}
  std::unique_ptr<PipeNode> pipe;
  std::unique_ptr<ListNode> list;
  std::unique_ptr<ListNode> elseList;  // may be null
};

struct TemplateNode : Node {
  TemplateNode(uint32_t p, std::string n, uint32_t s) : Node(NodeType::Template, p), name(std::move(n)), slot(s) {}
  std::string name;
  std::unique_ptr<PipeNode> pipe;  // may be null
  uint32_t slot;
};

struct FieldNode : Node {  // also Variable: idents[0] is the variable's name
  FieldNode(NodeType t, uint32_t p) : Node(t, p) {}
  std::vector<std::string> idents;
};

struct ChainNode : Node {
  explicit ChainNode(uint32_t p) : Node(NodeType::Chain, p) {}
  std::unique_ptr<Node> node;
  std::vector<std::string> fields;
};

// Dot, nil, bool, number and string literals, and identifiers; `value` holds
// the literal (a string refers into `text`, which the tree keeps).
struct LeafNode : Node {
  LeafNode(NodeType t, uint32_t p, std::string txt) : Node(t, p), text(std::move(txt)) {}
  std::string text;  // the unquoted string, the number's spelling, the identifier
  Value value;
};

struct Tree {
  std::string name;       // the template's name
  std::string file;       // the file it came from, for error texts
  std::shared_ptr<const std::string> source;
  std::unique_ptr<ListNode> root;
  uint32_t slots = 0;     // list, text, action and template nodes, numbered from 0
  bool empty = true;      // only white space and comments
};

}  // namespace vrn::platform::tmpl::detail
