#include "platform/tmpl/exec.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/text/text.h"
#include "platform/tmpl/builtins.h"
#include "platform/tmpl/error.h"
#include "platform/tmpl/escapers.h"
#include "platform/tmpl/format.h"
#include "platform/tmpl/lex.h"
#include "platform/tmpl/same.h"

namespace vrn::platform::tmpl::detail {
namespace {

using Kind = Value::Kind;

// Deep enough for any page, shallow enough for the stack of a request thread.
constexpr int kMaxDepth = 1000;

enum class Flow { Normal, Break, Continue };

[[noreturn]] void fail(std::string msg) { throw Failure(std::move(msg)); }

const Value kMissing = Value::Missing();

// A key of a map the size templates mostly see: a scan that compares lengths
// first costs less than the tree's full comparisons.
template <typename M>
typename M::const_iterator findKey(const M& m, std::string_view key) {
  if (m.size() > 12) return m.find(key);
  for (auto it = m.begin(); it != m.end(); ++it)
    if (SameName(it->first, key)) return it;
  return m.end();
}

// The executor's working memory. A thread keeps one between executions, so
// that a page is built without allocating for variables, arguments and
// escaping once the buffers have grown; an execution started inside another
// (a template function that renders) gets its own.
struct Buffers {
  std::vector<std::pair<std::string_view, Value>> vars;
  std::vector<Value> args;
  std::string text;
  std::string escaped;
  std::string called;  // what a text function gave
};

thread_local std::unique_ptr<Buffers> spareBuffers;

// Large scratch texts are not kept: one long value must not pin its memory
// to the thread for good.
constexpr std::size_t kMaxKeptScratch = 64 * 1024;

class BufferLease {
 public:
  BufferLease() : b_(spareBuffers ? std::move(spareBuffers) : std::make_unique<Buffers>()) {}
  ~BufferLease() {
    b_->vars.clear();  // the values may hold shared data: let it go now
    b_->args.clear();
    if (b_->text.capacity() > kMaxKeptScratch) b_->text = std::string();
    if (b_->escaped.capacity() > kMaxKeptScratch) b_->escaped = std::string();
    if (b_->called.capacity() > kMaxKeptScratch) b_->called = std::string();
    if (!spareBuffers) spareBuffers = std::move(b_);
  }
  BufferLease(const BufferLease&) = delete;
  BufferLease& operator=(const BufferLease&) = delete;
  Buffers& operator*() const { return *b_; }

 private:
  std::unique_ptr<Buffers> b_;
};

class Runner {
 public:
  Runner(const FuncMap& funcs, Sink& out, Buffers& b)
      : funcs_(funcs),
        out_(out),
        vars_(b.vars),
        args_(b.args),
        text_(b.text),
        escaped_(b.escaped),
        called_(b.called) {}

  // The value as an action of the slot writes it.
  void Write(const Value& v, const Slot& s) { write(v, s); }

  void Run(const Variant& v, const Value& data) {
    variant_ = &v;
    vars_.emplace_back("$", data);
    try {
      walk(data, *v.tree->root);
    } catch (const Failure& f) {
      raise(*v.tree->root, f.what());
    }
  }

 private:
  // Where an evaluation failed: the innermost command under way, else the node.
  [[noreturn]] void raise(const Node& n, std::string_view msg) const {
    const Tree& t = *variant_->tree;
    const uint32_t pos = cmd_ ? cmd_->pos : n.pos;
    std::string at;
    if (cmd_) at = fmt::format(" at <{}>", SourceText(t, cmd_->pos, cmd_->end));
    throw ExecError(fmt::format("template: {}: executing {}{}: {}", Where(t.file, *t.source, pos), text::Quote(t.name), at, msg));
  }

  const Slot& slot(uint32_t i) const { return variant_->slots[i]; }

  // A list, or a node that a list's steps leave to the walk.
  Flow walk(const Value& dot, const Node& n) {
    switch (n.type) {
      case NodeType::List: return list(dot, static_cast<const ListNode&>(n));
      case NodeType::If:
      case NodeType::With:
        try {
          return ifOrWith(dot, static_cast<const BranchNode&>(n));
        } catch (const Failure& f) {
          raise(n, f.what());
        }
      case NodeType::Range:
        try {
          return range(dot, static_cast<const BranchNode&>(n));
        } catch (const Failure& f) {
          raise(n, f.what());
        }
      case NodeType::Template:
        try {
          call(dot, static_cast<const TemplateNode&>(n));
        } catch (const Failure& f) {
          raise(n, f.what());
        }
        return Flow::Normal;
      case NodeType::Break: return Flow::Break;
      case NodeType::Continue: return Flow::Continue;
      default: return Flow::Normal;
    }
  }

  // A list runs as its steps: texts are written and actions run here rather
  // than through another walk.
  Flow list(const Value& dot, const ListNode& l) {
    for (const Step& step : slot(l.slot).steps) {
      switch (step.kind) {
        case Step::Kind::Text: out_.Append(step.text); break;
        case Step::Kind::Action: actionAt(dot, static_cast<const ActionNode&>(*step.node)); break;
        default:
          if (Flow f = walk(dot, *step.node); f != Flow::Normal) return f;
      }
    }
    return Flow::Normal;
  }

  void actionAt(const Value& dot, const ActionNode& n) {
    try {
      action(dot, n);
    } catch (const Failure& f) {
      raise(n, f.what());
    }
  }

  void action(const Value& dot, const ActionNode& n) {
    const Slot& s = slot(n.slot);
    if (s.read != Read::None) {
      cmd_ = s.cmd;
      Value scratch;
      const Value& v = chain(s.read == Read::Dot ? dot : variable(*s.variable), s.fields, false, scratch);
      cmd_ = nullptr;
      write(v, s);
      return;
    }
    cmd_ = nullptr;
    if (!n.pipe->decl.empty()) {
      pipeline(dot, *n.pipe);
      return;
    }
    if (s.esc == Esc::Drop) return;
    Value v;
    if (s.predef == Predef::PrintArgs) {
      const auto& cmd = *n.pipe->cmds[0];
      cmd_ = &cmd;
      ArgFrame frame(args_);
      for (std::size_t i = 1; i < cmd.args.size(); ++i) args_.push_back(arg(dot, *cmd.args[i]));
      v = Value(Sprint(frame.View()));
    } else {
      const std::size_t count = s.predef == Predef::DropLast ? n.pipe->cmds.size() - 1 : n.pipe->cmds.size();
      if (count == 1) {
        // Most actions only read a field: write it where it is, uncopied.
        const auto& cmd = *n.pipe->cmds[0];
        cmd_ = &cmd;
        const Value* read = readOnly(dot, cmd, v);
        if (!read && cmd.args[0]->type == NodeType::Identifier) read = calledText(dot, cmd);
        cmd_ = nullptr;
        if (read) {
          write(*read, s);
          return;
        }
      }
      v = commands(dot, *n.pipe, count);
    }
    write(v, s);
  }

  // The value of the pipeline of an if, with or range. One that only reads
  // fields of dot is read in place, in the data or in `scratch`, rather than
  // copied; dot outlives the branch. Any other value is made in `scratch`.
  const Value& branchValue(const Value& dot, const PipeNode& pipe, Value& scratch) {
    if (pipe.cmds.size() == 1 && pipe.cmds[0]->args.size() == 1 && pipe.cmds[0]->args[0]->type == NodeType::Field) {
      cmd_ = pipe.cmds[0].get();
      const Value& v = chain(dot, static_cast<const FieldNode&>(*cmd_->args[0]).idents, false, scratch);
      cmd_ = nullptr;
      return v;
    }
    scratch = commands(dot, pipe, pipe.cmds.size());
    return scratch;
  }

  Flow ifOrWith(const Value& dot, const BranchNode& n) {
    const std::size_t mark = vars_.size();
    cmd_ = nullptr;
    Value scratch;
    const Value& v = n.pipe->decl.empty() ? branchValue(dot, *n.pipe, scratch) : (scratch = pipeline(dot, *n.pipe));
    Flow f = Flow::Normal;
    if (v.Truth()) {
      f = walk(n.type == NodeType::With ? v : dot, *n.list);
    } else if (n.elseList) {
      f = walk(dot, *n.elseList);
    }
    vars_.resize(mark);
    return f;
  }

  Flow range(const Value& dot, const BranchNode& n) {
    const std::size_t mark = vars_.size();
    cmd_ = nullptr;
    const auto& pipe = *n.pipe;
    Value scratch;
    const Value& v = branchValue(dot, pipe, scratch);
    for (const auto& name : pipe.decl) vars_.emplace_back(name, Value());
    const std::size_t nvars = pipe.decl.size();
    bool any = false;
    auto body = [&](const Value& key, const Value& elem) {
      any = true;
      vars_.resize(mark + nvars);  // what the previous pass declared is out of scope
      if (nvars == 1) vars_.back().second = elem;
      if (nvars == 2) {
        vars_[vars_.size() - 2].second = key;
        vars_.back().second = elem;
      }
      return walk(elem, *n.list);
    };
    switch (v.kind()) {
      case Kind::List: {
        if (v.IsRecordList()) {
          for (std::size_t i = 0; i < v.ListSize(); ++i)
            if (body(Value(static_cast<int64_t>(i)), v.ListAt(i)) == Flow::Break) break;
          break;
        }
        const auto& l = v.AsList();
        for (std::size_t i = 0; i < l.size(); ++i)
          if (body(Value(static_cast<int64_t>(i)), l[i]) == Flow::Break) break;
        break;
      }
      case Kind::Map:
        for (const auto& [k, e] : v.AsMap())
          if (body(v.KeepingAlive(Value::Ref(k)), e) == Flow::Break) break;
        break;
      case Kind::Int:
        if (nvars == 2) fail("can't use an int to iterate over more than one variable");
        for (int64_t i = 0; i < v.AsInt(); ++i)
          if (body(Value(i), Value(i)) == Flow::Break) break;
        break;
      case Kind::Missing:
      case Kind::Null:
        break;
      default:
        if (v.IsNull()) break;
        fail(fmt::format("range can't iterate over {} of type {}", printed(v), v.TypeName()));
    }
    Flow f = Flow::Normal;
    if (!any && n.elseList) f = walk(dot, *n.elseList);
    vars_.resize(mark);
    return f;
  }

  void call(const Value& dot, const TemplateNode& n) {
    const Variant* callee = slot(n.slot).callee;
    if (!callee) fail(fmt::format("no such template {}", text::Quote(n.name)));
    cmd_ = nullptr;
    const Value data = n.pipe ? pipeline(dot, *n.pipe) : Value();
    if (++depth_ > kMaxDepth) fail(fmt::format("exceeded maximum template depth ({})", kMaxDepth));
    const Variant* caller = variant_;
    const std::size_t base = varBase_;
    varBase_ = vars_.size();
    vars_.emplace_back("$", data);
    variant_ = callee;
    cmd_ = nullptr;
    try {
      walk(data, *callee->tree->root);
    } catch (const Failure& f) {
      raise(*callee->tree->root, f.what());
    }
    vars_.resize(varBase_);
    varBase_ = base;
    variant_ = caller;
    --depth_;
  }

  // The pipeline's value, with its variables declared or assigned.
  Value pipeline(const Value& dot, const PipeNode& pipe) {
    Value v = commands(dot, pipe, pipe.cmds.size());
    for (const auto& name : pipe.decl) {
      if (pipe.isAssign) {
        variable(name) = v;
      } else {
        vars_.emplace_back(name, v);
      }
    }
    return v;
  }

  // The first n commands, each result passed on as the last argument of the next.
  Value commands(const Value& dot, const PipeNode& pipe, std::size_t n) {
    Value v;
    for (std::size_t i = 0; i < n; ++i) v = command(dot, *pipe.cmds[i], i == 0 ? nullptr : &v);
    return v;
  }

  Value& variable(std::string_view name) {
    for (std::size_t i = vars_.size(); i > varBase_; --i)
      if (vars_[i - 1].first == name) return vars_[i - 1].second;
    fail(fmt::format("undefined variable: {}", name));
  }

  static void notAFunction(const CommandNode& cmd, const Value* final) {
    if (cmd.args.size() > 1 || final) fail(fmt::format("can't give argument to non-function {}", describe(*cmd.args[0])));
  }

  static std::string describe(const Node& n) {
    switch (n.type) {
      case NodeType::Field: {
        std::string s;
        for (const auto& i : static_cast<const FieldNode&>(n).idents) s += "." + i;
        return s;
      }
      case NodeType::Variable: {
        const auto& idents = static_cast<const FieldNode&>(n).idents;
        std::string s = idents[0];
        for (std::size_t i = 1; i < idents.size(); ++i) s += "." + idents[i];
        return s;
      }
      case NodeType::String: return text::Quote(static_cast<const LeafNode&>(n).text);
      case NodeType::Dot:
      case NodeType::Nil:
      case NodeType::Bool:
      case NodeType::Number:
      case NodeType::Identifier: return static_cast<const LeafNode&>(n).text;
      default: return "pipeline";
    }
  }

  Value command(const Value& dot, const CommandNode& cmd, const Value* final) {
    const CommandNode* outer = cmd_;
    cmd_ = &cmd;
    Value v = evalCommand(dot, cmd, final);
    cmd_ = outer;
    return v;
  }

  Value evalCommand(const Value& dot, const CommandNode& cmd, const Value* final) {
    const Node& first = *cmd.args[0];
    switch (first.type) {
      case NodeType::Field: {
        const auto& idents = static_cast<const FieldNode&>(first).idents;
        return fieldChain(dot, idents, cmd, final);
      }
      case NodeType::Variable: {
        const auto& idents = static_cast<const FieldNode&>(first).idents;
        const Value& v = variable(idents[0]);
        if (idents.size() == 1) {
          notAFunction(cmd, final);
          return v;
        }
        return fieldChain(v, std::span(idents).subspan(1), cmd, final);
      }
      case NodeType::Chain: {
        const auto& chain = static_cast<const ChainNode&>(first);
        const Value receiver = arg(dot, *chain.node);
        return fieldChain(receiver, chain.fields, cmd, final);
      }
      case NodeType::Identifier:
        return function(dot, static_cast<const LeafNode&>(first).text, cmd, final);
      case NodeType::Pipe:
        notAFunction(cmd, final);
        return pipeline(dot, static_cast<const PipeNode&>(first));
      case NodeType::Nil:
        fail("nil is not a command");
      case NodeType::Dot:
        notAFunction(cmd, final);
        return dot;
      default:
        notAFunction(cmd, final);
        return static_cast<const LeafNode&>(first).value;
    }
  }

  // receiver.A.B... where only the last field may see arguments.
  Value fieldChain(const Value& receiver, std::span<const std::string> idents, const CommandNode& cmd,
                   const Value* final) {
    Value scratch;
    return taken(chain(receiver, idents, cmd.args.size() > 1 || final, scratch), scratch);
  }

  // A value that may be `scratch` itself, moved rather than copied.
  static Value taken(const Value& v, Value& scratch) { return &v == &scratch ? std::move(scratch) : v; }

  // The command's value by reference when the command only reads data (.A.B,
  // $x.A.B); null for any other command. A read value lives in the data or,
  // where a record made it, in `scratch`.
  const Value* readOnly(const Value& dot, const CommandNode& cmd, Value& scratch) {
    if (cmd.args.size() != 1) return nullptr;
    const Node& first = *cmd.args[0];
    if (first.type == NodeType::Field) return &chain(dot, static_cast<const FieldNode&>(first).idents, false, scratch);
    if (first.type == NodeType::Variable) {
      const auto& idents = static_cast<const FieldNode&>(first).idents;
      return &chain(variable(idents[0]), std::span(idents).subspan(1), false, scratch);
    }
    return nullptr;
  }

  // receiver.A.B... by reference: into the receiver's data, or into `scratch`
  // where a record field made a new value (which keeps the record's shared
  // data alive while it refers into it).
  static const Value& chain(const Value& receiver, std::span<const std::string> idents, bool lastHasArgs,
                            Value& scratch) {
    const Value* v = &receiver;
    for (std::size_t i = 0; i < idents.size(); ++i)
      v = &field(*v, idents[i], lastHasArgs && i + 1 == idents.size(), scratch);
    return *v;
  }

  // The key of a map, most fields read, in place; anything else apart.
  static const Value& field(const Value& receiver, const std::string& name, bool hasArgs, Value& scratch) {
    if (receiver.kind() == Kind::Map && !hasArgs) {
      const auto& m = receiver.AsMap();
      auto it = m.find(name);
      return it == m.end() ? kMissing : it->second;
    }
    return otherField(receiver, name, hasArgs, scratch);
  }

  [[gnu::noinline]] static const Value& otherField(const Value& receiver, const std::string& name, bool hasArgs,
                                                   Value& scratch) {
    switch (receiver.kind()) {
      case Kind::Missing:
        return receiver;  // a field of no value is no value
      case Kind::Map:
        fail(fmt::format("{} is not a method but has arguments", name));
      case Kind::Record: {
        const RecordType& type = receiver.Type();
        const RecordType::Field* f = type.Find(name);
        if (!f) fail(fmt::format("can't evaluate field {} in type {}", name, type.Name()));
        if (!receiver.RecordPointer()) fail(fmt::format("nil pointer evaluating {}.{}", type.Name(), name));
        if (hasArgs) fail(fmt::format("{} is not a method but has arguments", name));
        // The receiver may be `scratch` itself: read before it is replaced.
        Value part = receiver.KeepingAlive(f->get(receiver.RecordPointer()));
        scratch = std::move(part);
        return scratch;
      }
      case Kind::Null:
        fail(fmt::format("nil pointer evaluating nil.{}", name));
      default:
        fail(fmt::format("can't evaluate field {} in type {}", name, receiver.TypeName()));
    }
  }

  // The argument stack is shared by nested calls; a frame pops its arguments.
  class ArgFrame {
   public:
    explicit ArgFrame(std::vector<Value>& stack) : stack_(stack), base_(stack.size()) {}
    ~ArgFrame() { stack_.resize(base_); }
    Args View() const { return {stack_.data() + base_, stack_.size() - base_}; }

   private:
    std::vector<Value>& stack_;
    std::size_t base_;
  };

  // A function by the name a call site spells, found once per execution:
  // a call site's name is kept in its node, so its address stands for it.
  struct Resolved {
    const std::string* name = nullptr;
    const Func* user = nullptr;
    const TextFunc* text = nullptr;  // the user's function, where it gives text
    std::optional<Builtin> builtin;
  };

  const Resolved& resolve(const std::string& name) {
    Resolved& r = resolved_[(reinterpret_cast<std::uintptr_t>(&name) / alignof(std::string)) % resolved_.size()];
    if (r.name == &name) return r;
    const Func* user = nullptr;
    if (!funcs_.empty())
      if (auto it = findKey(funcs_, name); it != funcs_.end()) user = &it->second;
    std::optional<Builtin> builtin;
    if (!user) {
      builtin = FindBuiltin(name);
      if (!builtin) fail(fmt::format("function {} not defined", text::Quote(name)));
    }
    r = {&name, user, user ? user->target<TextFunc>() : nullptr, builtin};
    return r;
  }

  // The text that the command's text function gives, as a value that refers
  // to it; null where the command calls another kind of function.
  const Value* calledText(const Value& dot, const CommandNode& cmd) {
    const std::string& name = static_cast<const LeafNode&>(*cmd.args[0]).text;
    const TextFunc* const f = resolve(name).text;
    if (!f) return nullptr;
    ArgFrame frame(args_);
    for (std::size_t i = 1; i < cmd.args.size(); ++i) args_.push_back(arg(dot, *cmd.args[i]));
    called_.clear();
    try {
      f->write(frame.View(), called_);
    } catch (const std::exception& e) {
      fail(fmt::format("error calling {}: {}", name, e.what()));
    }
    calledValue_ = Value::Ref(std::string_view(called_));
    return &calledValue_;
  }

  Value function(const Value& dot, const std::string& name, const CommandNode& cmd, const Value* final) {
    const Resolved& found = resolve(name);
    const Func* const user = found.user;
    const std::optional<Builtin> builtin = found.builtin;
    if (builtin && (*builtin == Builtin::And || *builtin == Builtin::Or))
      return andOr(dot, name, *builtin == Builtin::And, cmd, final);
    ArgFrame frame(args_);
    for (std::size_t i = 1; i < cmd.args.size(); ++i) args_.push_back(arg(dot, *cmd.args[i]));
    if (final) args_.push_back(*final);
    if (builtin) return CallBuiltin(*builtin, name, frame.View());
    try {
      return (*user)(frame.View());
    } catch (const std::exception& e) {
      fail(fmt::format("error calling {}: {}", name, e.what()));
    }
  }

  // and/or stop at the first argument that decides, and give it.
  Value andOr(const Value& dot, const std::string& name, bool isAnd, const CommandNode& cmd, const Value* final) {
    if (cmd.args.size() < 2 && !final) fail(fmt::format("wrong number of args for {}: want at least 1 got 0", name));
    Value v;
    for (std::size_t i = 1; i < cmd.args.size(); ++i) {
      v = arg(dot, *cmd.args[i]);
      if (v.Truth() != isAnd) return v;
    }
    if (final) v = *final;
    return v;
  }

  Value arg(const Value& dot, const Node& n) {
    switch (n.type) {
      case NodeType::Dot: return dot;
      case NodeType::Nil: return Value();
      case NodeType::Field: {
        Value scratch;
        return taken(chain(dot, static_cast<const FieldNode&>(n).idents, false, scratch), scratch);
      }
      case NodeType::Variable: {
        const auto& idents = static_cast<const FieldNode&>(n).idents;
        Value scratch;
        return taken(chain(variable(idents[0]), std::span(idents).subspan(1), false, scratch), scratch);
      }
      case NodeType::Chain: {
        const auto& c = static_cast<const ChainNode&>(n);
        const Value receiver = arg(dot, *c.node);
        Value scratch;
        return taken(chain(receiver, c.fields, false, scratch), scratch);
      }
      case NodeType::Pipe: return pipeline(dot, static_cast<const PipeNode&>(n));
      case NodeType::Identifier: {
        CommandNode alone(n.pos);  // a function called without arguments
        alone.end = n.pos + static_cast<uint32_t>(static_cast<const LeafNode&>(n).text.size());
        return function(dot, static_cast<const LeafNode&>(n).text, alone, nullptr);
      }
      default: return static_cast<const LeafNode&>(n).value;
    }
  }

  static std::string printed(const Value& v) {
    std::string s;
    AppendPrint(v, s);
    return s;
  }

  // The value's text before escaping; refers to the value or to a scratch buffer.
  std::string_view textOf(const Value& v) {
    if (v.kind() == Kind::String || v.kind() == Kind::HTML) return v.AsString();
    text_.clear();
    AppendText(v, text_);
    return text_;
  }

  void write(const Value& v, const Slot& s) {
    if (s.attr) {
      writeInAttr(v, s);
      return;
    }
    switch (s.esc) {
      case Esc::Drop: return;
      case Esc::HTML:
        if (v.kind() == Kind::HTML) {
          out_.Append(v.AsString());
          return;
        }
        [[fallthrough]];
      case Esc::HTMLAll: WriteHTMLEscaped(textOf(v), out_); return;
      case Esc::URLFilterNorm:
      case Esc::URLNorm:
      case Esc::URLQuery: writeURL(v, s, false); return;
      default:
        escaped_.clear();
        escapeOther(v, s, escaped_);
        out_.Append(escaped_);
    }
  }

  // A value in a quoted attribute: escaped for where it lands in the value,
  // then as the attribute's text (in one pass for URLs).
  void writeInAttr(const Value& v, const Slot& s) {
    switch (s.esc) {
      case Esc::Drop: return;
      case Esc::URLFilterNorm:
      case Esc::URLNorm:
      case Esc::URLQuery: writeURL(v, s, true); return;
      case Esc::HTML:
      case Esc::HTMLAll:
        escaped_.clear();
        if (v.kind() == Kind::HTML && s.esc == Esc::HTML) escaped_ += v.AsString();
        else AppendHTMLEscaped(textOf(v), escaped_);
        break;
      default:
        escaped_.clear();
        escapeOther(v, s, escaped_);
    }
    WriteHTMLEscaped(escaped_, out_);
  }

  void writeURL(const Value& v, const Slot& s, bool inAttr) {
    std::string_view t = textOf(v);
    if (s.esc == Esc::URLFilterNorm && !IsSafeURL(t)) t = kUnsafeURL;
    WriteURLEscaped(t, s.esc != Esc::URLQuery, inAttr, out_);
  }

  void escapeOther(const Value& v, const Slot& s, std::string& dst) {
    switch (s.esc) {
      case Esc::Srcset: AppendSrcsetEscaped(textOf(v), dst); break;
      case Esc::JSValue: AppendJSValue(v, dst); break;
      case Esc::JSStr: AppendJSStrEscaped(textOf(v), dst); break;
      case Esc::JSRegexp: AppendJSRegexpEscaped(textOf(v), dst); break;
      default: break;
    }
  }

  const FuncMap& funcs_;
  Sink& out_;
  std::vector<std::pair<std::string_view, Value>>& vars_;
  std::size_t varBase_ = 0;
  std::vector<Value>& args_;
  std::string& text_;
  std::string& escaped_;
  std::string& called_;
  const Variant* variant_ = nullptr;
  const CommandNode* cmd_ = nullptr;
  Value calledValue_;  // refers to called_
  int depth_ = 0;
  std::array<Resolved, 32> resolved_{};
};

// The value of an action that only calls a constant function with literal
// arguments; none for any other action, and where the call fails.
std::optional<Value> constantValue(const ActionNode& n, const FuncMap& funcs) {
  const PipeNode& pipe = *n.pipe;
  if (!pipe.decl.empty() || pipe.cmds.size() != 1) return std::nullopt;
  const auto& args = pipe.cmds[0]->args;
  if (args[0]->type != NodeType::Identifier) return std::nullopt;
  const auto f = funcs.find(static_cast<const LeafNode&>(*args[0]).text);
  if (f == funcs.end() || !f->second.target<ConstantFunc>()) return std::nullopt;
  List literals;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const NodeType t = args[i]->type;
    if (t != NodeType::String && t != NodeType::Number && t != NodeType::Bool) return std::nullopt;
    literals.push_back(static_cast<const LeafNode&>(*args[i]).value);
  }
  try {
    return f->second(literals);
  } catch (...) {
    return std::nullopt;
  }
}

// Where the action only reads data, what it reads.
void planRead(Slot& s, const ActionNode& n) {
  const PipeNode& pipe = *n.pipe;
  if (s.predef != Predef::None || !pipe.decl.empty() || pipe.cmds.size() != 1 || pipe.cmds[0]->args.size() != 1) return;
  const CommandNode& cmd = *pipe.cmds[0];
  const Node& first = *cmd.args[0];
  if (first.type == NodeType::Dot) {
    s.read = Read::Dot;
  } else if (first.type == NodeType::Field) {
    s.read = Read::Dot;
    s.fields = static_cast<const FieldNode&>(first).idents;
  } else if (first.type == NodeType::Variable) {
    const auto& idents = static_cast<const FieldNode&>(first).idents;
    s.read = Read::Variable;
    s.variable = &idents[0];
    s.fields = std::span(idents).subspan(1);
  } else {
    return;
  }
  s.cmd = &cmd;
}

// Works out the list's constant actions and read plans, those of the lists
// inside it, and then its steps.
void prepareList(Variant& v, const ListNode& l, const FuncMap& funcs) {
  for (const auto& n : l.nodes) {
    switch (n->type) {
      case NodeType::Action: {
        Slot& s = v.slots[static_cast<const ActionNode&>(*n).slot];
        if (!s.planned || s.esc == Esc::Drop) break;
        const std::optional<Value> value = constantValue(static_cast<const ActionNode&>(*n), funcs);
        if (!value) {
          planRead(s, static_cast<const ActionNode&>(*n));
          break;
        }
        std::string text;
        {
          BufferLease buffers;
          Sink sink(text);
          Runner(funcs, sink, *buffers).Write(*value, s);
        }
        s.text = std::move(text);
        s.constant = true;
        break;
      }
      case NodeType::If:
      case NodeType::Range:
      case NodeType::With: {
        const auto& b = static_cast<const BranchNode&>(*n);
        prepareList(v, *b.list, funcs);
        if (b.elseList) prepareList(v, *b.elseList, funcs);
        break;
      }
      case NodeType::List: prepareList(v, static_cast<const ListNode&>(*n), funcs); break;
      default: break;
    }
  }
  std::vector<Step> steps;
  auto addText = [&steps](std::string_view text) {
    if (text.empty()) return;
    if (steps.empty() || steps.back().kind != Step::Kind::Text) steps.push_back({});
    steps.back().text += text;
  };
  for (const auto& n : l.nodes) {
    if (n->type == NodeType::Text) {
      const Slot& s = v.slots[static_cast<const TextNode&>(*n).slot];
      addText(s.rewritten ? s.text : static_cast<const TextNode&>(*n).text);
    } else if (const Slot* s = n->type == NodeType::Action ? &v.slots[static_cast<const ActionNode&>(*n).slot] : nullptr;
               s && s->constant) {
      addText(s->text);
    } else {
      steps.push_back({n->type == NodeType::Action ? Step::Kind::Action : Step::Kind::Node, {}, n.get()});
    }
  }
  v.slots[l.slot].steps = std::move(steps);
}

}  // namespace

void Execute(const Variant& v, const Value& data, const FuncMap& funcs, std::string& out) {
  BufferLease buffers;
  Sink sink(out);
  Runner(funcs, sink, *buffers).Run(v, data);
}

void PrepareVariant(Variant& v, const FuncMap& funcs) { prepareList(v, *v.tree->root, funcs); }

}  // namespace vrn::platform::tmpl::detail
