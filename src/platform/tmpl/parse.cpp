/*
 * Turns template source into parse trees, one for the top-level text and one for each define or
 * block body, by recursive descent over the token vector that Lex returns. Control runs from the
 * top loop through textOrAction() and action() to the branch, template and block parsers, and from
 * there down through pipeline(), command(), operand() and term(). They share one token cursor, a
 * nesting count and a pointer to the scope of the tree being filled, which supplies its slot
 * numbers and known variables. A list parser returns when it meets an end or else, and its caller
 * decides whether that stop is allowed. Errors leave by exception, so a failed parse yields no
 * trees.
 */
#include "platform/tmpl/parse.h"

#include <fmt/format.h>

#include <charconv>

#include "platform/text/text.h"
#include "platform/tmpl/error.h"
#include "platform/tmpl/lex.h"

namespace vrn::platform::tmpl::detail {
namespace {

// An empty string counts as space, so a text node with nothing in it does not make a template
// non-empty.
bool isSpaceText(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f') return false;
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text of a quoted literal with its escapes resolved; empty optional when
// the literal is malformed.
std::optional<std::string> unquote(std::string_view q) {
  // The argument must still carry both its quotes: the first character selects the rules, and the
  // body is what lies between the first and the last.
  const char quote = q.front();
  // Raw strings are taken verbatim; a backslash in them is an ordinary character.
  if (quote == '`') return std::string(q.substr(1, q.size() - 2));
  std::string out;
  const auto body = q.substr(1, q.size() - 2);
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == quote) return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    // Moves on to the character after the backslash; a literal ending in a lone backslash is
    // malformed.
    if (++i >= body.size()) return std::nullopt;
    const char e = body[i];
    // Reads exactly n digits after the escape letter at i and leaves i on the last of them, so the
    // loop's own increment goes to the next character. For \x41 it reads 4 and 1 and gives 4 * 16
    // + 1 = 65, the letter A.
    auto hex = [&](std::size_t n) -> std::optional<char32_t> {
      char32_t v = 0;
      for (std::size_t k = 1; k <= n; ++k) {
        if (i + k >= body.size()) return std::nullopt;
        const int d = hexDigit(body[i + k]);
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<char32_t>(d);
      }
      i += n;
      return v;
    };
    switch (e) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      case '\\': out += '\\'; break;
      case '\'':
      case '"':
        // A quote may be escaped only inside its own kind of literal: \" is malformed in a
        // character constant, and \' in a double-quoted string.
        if (e != quote) return std::nullopt;
        out += e;
        break;
      case 'x': {
        auto v = hex(2);
        if (!v) return std::nullopt;
        out += static_cast<char>(*v);
        break;
      }
      case 'u':
      case 'U': {
        auto v = hex(e == 'u' ? 4 : 8);
        // Surrogates and values above the Unicode maximum have no valid UTF-8 form and are refused
        // before encoding.
        if (!v || *v > 0x10FFFF || (*v >= 0xD800 && *v <= 0xDFFF)) return std::nullopt;
        text::AppendRune(out, *v);
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          // An octal escape has exactly three digits and i is on the first. \101 gives 1 * 64 + 0
          // * 8 + 1 = 65; \400 would be 256, which does not fit a byte and is refused below.
          if (i + 2 >= body.size()) return std::nullopt;
          int v = 0;
          for (std::size_t k = 0; k < 3; ++k) {
            const char o = body[i + k];
            if (o < '0' || o > '7') return std::nullopt;
            v = v * 8 + (o - '0');
          }
          if (v > 255) return std::nullopt;
          i += 2;
          out += static_cast<char>(v);
          break;
        }
        return std::nullopt;
    }
  }
  return out;
}

// A number literal: an int unless it is written as a decimal fraction or
// with an exponent.
std::optional<Value> parseNumber(std::string_view spelling) {
  // Underscores are dropped before anything is interpreted, so 1_000 reads as 1000.
  std::string s;
  for (char c : spelling)
    if (c != '_') s += c;
  std::string_view v = s;
  bool negative = false;
  // The sign comes off first so that the prefix tests below see the leading zero of -0x10, and
  // because from_chars takes no plus sign.
  if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  if (v.empty()) return std::nullopt;
  int base = 10;
  if (v.size() > 1 && v[0] == '0') {
    const char p = v[1];
    if (p == 'x' || p == 'X') base = 16, v.remove_prefix(2);
    else if (p == 'o' || p == 'O') base = 8, v.remove_prefix(2);
    else if (p == 'b' || p == 'B') base = 2, v.remove_prefix(2);
  }
  // Only base 10 is tested for a fraction or exponent, since the e in 0x1e is a digit. The test
  // also precedes the leading-zero rule, so 01.5 is a decimal fraction and not octal.
  if (base == 10 && v.find_first_of(".eE") != std::string_view::npos) {
    double d = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
    if (ec != std::errc() || end != v.data() + v.size()) {
      // from_chars does not take "1." or ".5" forms of a missing digit run.
      std::string fixed(v);
      // Supplies the missing digits: .5 becomes 0.5 and 1.e3 becomes 1.0e3. The second attempt
      // must also consume the whole spelling, and a value too large for a double fails both times.
      if (fixed.front() == '.') fixed.insert(0, "0");
      if (auto dot = fixed.find('.'); dot != std::string::npos && (dot + 1 == fixed.size() || !std::isdigit(static_cast<unsigned char>(fixed[dot + 1]))))
        fixed.insert(dot + 1, "0");
      auto [e2, ec2] = std::from_chars(fixed.data(), fixed.data() + fixed.size(), d);
      if (ec2 != std::errc() || e2 != fixed.data() + fixed.size()) return std::nullopt;
    }
    return Value(negative ? -d : d);
  }
  // A remaining leading zero means octal: 017 is 15, and 08 is refused because 8 is not an octal
  // digit. A lone 0 is too short for this rule and stays decimal.
  if (base == 10 && v.size() > 1 && v[0] == '0') base = 8, v.remove_prefix(1);
  // Catches a prefix with no digits after it, such as 0x.
  if (v.empty()) return std::nullopt;
  uint64_t u = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), u, base);
  if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  // The magnitude may reach 2^63 when negative but only 2^63 - 1 when positive, matching the range
  // of int64_t.
  if (u > (negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1)) return std::nullopt;
  // The negation is done in unsigned arithmetic, where it wraps, because negating the smallest
  // int64_t as a signed value would overflow.
  return Value(negative ? static_cast<int64_t>(0 - u) : static_cast<int64_t>(u));
}

// What ended an item list.
enum class Stop { End, Else };

// Every nested branch, block or parenthesis costs stack here and again when
// the tree is escaped, executed and freed; deeper templates are refused.
constexpr int kMaxNesting = 200;

// Good for one Run(), which moves the finished trees out. References to tokens are held across
// further reads, which works because the token vector does not change after construction.
class Parser {
 public:
  Parser(std::string_view file, const std::string& topName, std::string_view text,
         const std::function<bool(std::string_view)>& hasFunc)
      : file_(file), topName_(topName), text_(text), hasFunc_(hasFunc),
        source_(std::make_shared<const std::string>(text)) {
    // Lexes the parser's own copy rather than the caller's text, so the tokens' views point into
    // the string that the trees share.
    tokens_ = Lex(file, *source_);
  }

  // The top scope lives on this stack frame, and scope_ points to it while text outside
  // definitions is read.
  Trees Run() {
    Scope top;
    scope_ = &top;
    auto root = std::make_unique<ListNode>(0, top.slots++);
    while (peek().type != Tok::Eof) {
      // Definitions are recognised only here, at the top level. Inside a branch or another
      // definition, action() has no case for the keyword, so pipeline() rejects it as unexpected.
      if (peek().type == Tok::LeftDelim && peekNonSpaceAfter(1).type == Tok::Define) {
        next();
        nextNonSpace();
        parseDefinition();
        continue;
      }
      auto [node, stop] = textOrAction();
      if (!node) unexpectedStop(stop);
      root->nodes.push_back(std::move(node));
    }
    // The top-level text is added last. If a definition with a body already took topName_ and the
    // rest is only white space, add() keeps the definition.
    add(topName_, std::move(root), top);
    Trees out;
    for (auto& [name, tree] : trees_) out.emplace(name, std::move(tree));
    return out;
  }

 private:
  // State of one tree under construction. Slots start at 0 for each tree, "$" is known from the
  // outset, and vars works as a stack that branch() cuts back.
  struct Scope {
    uint32_t slots = 0;
    std::vector<std::string> vars{"$"};
    // Because this belongs to the tree, a break in a block's body cannot refer to a range that
    // surrounds the block.
    int rangeDepth = 0;
  };
  struct Stopper {
    Stop stop = Stop::End;
    uint32_t pos = 0;
  };
  // A node, or none and what stopped the list.
  struct Item {
    std::unique_ptr<Node> node;
    Stopper stop;
  };
  struct Items {
    std::unique_ptr<ListNode> list;
    Stopper stop;
  };

  [[noreturn]] void failAt(uint32_t pos, const std::string& msg) const {
    throw ParseError(fmt::format("template: {}: {}", Where(file_, text_, pos), msg));
  }
  // Holds one level of nesting for its lifetime.
  class Nested {
   public:
    // Level 200 is accepted and level 201 throws. The destructor does not run after a throwing
    // constructor, but the exception ends the whole parse, so the count is not used again.
    Nested(Parser& p, uint32_t pos) : p_(p) {
      if (++p_.nesting_ > kMaxNesting) p_.failAt(pos, fmt::format("nested deeper than {} levels", kMaxNesting));
    }
    ~Nested() { --p_.nesting_; }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;

   private:
    Parser& p_;
  };

  [[noreturn]] void unexpected(const Token& t, std::string_view context) const {
    failAt(t.pos, fmt::format("unexpected {} in {}", describe(t), context));
  }
  [[noreturn]] void unexpectedStop(const Stopper& s) const {
    // These texts are passed as an argument and not as a format string, so their doubled braces
    // are printed as they stand; where braces sit in a format string below, they are doubled
    // again.
    failAt(s.pos, s.stop == Stop::End ? "unexpected {{end}}" : "unexpected {{else}}");
  }
  static std::string describe(const Token& t) {
    switch (t.type) {
      case Tok::Eof: return "EOF";
      case Tok::RightDelim: return "\"}}\"";
      case Tok::Text: return "text";
      case Tok::Space: return "space";
      default: return fmt::format("{}", text::Quote(t.val));
    }
  }

  // Does not skip spaces, which operand() and command() rely on to tell adjacent tokens from
  // separated ones.
  const Token& peek() const { return tokens_[i_]; }
  // Stays on the last token instead of running off the end, so reading at the end gives that token
  // repeatedly.
  const Token& next() { return tokens_[i_ < tokens_.size() - 1 ? i_++ : i_]; }
  // Undoes one step of the cursor. After nextNonSpace() it returns to the token itself, not to the
  // spaces skipped before it.
  void backup() { --i_; }
  const Token& peekNonSpace() {
    while (tokens_[i_].type == Tok::Space) ++i_;
    return tokens_[i_];
  }
  const Token& nextNonSpace() {
    peekNonSpace();
    return next();
  }
  // Looks k tokens ahead and past any spaces without moving the cursor.
  const Token& peekNonSpaceAfter(std::size_t k) const {
    std::size_t j = i_ + k;
    while (j < tokens_.size() && tokens_[j].type == Tok::Space) ++j;
    return tokens_[std::min(j, tokens_.size() - 1)];
  }
  const Token& expect(Tok t, std::string_view context) {
    const Token& tok = nextNonSpace();
    if (tok.type != t) unexpected(tok, context);
    return tok;
  }

  // A body with content wins over an empty one in either order: an empty newcomer is dropped, and
  // an empty predecessor is replaced. Two bodies with content under one name are an error.
  void add(const std::string& name, std::unique_ptr<ListNode> root, const Scope& scope) {
    const bool empty = IsEmpty(*root);
    auto it = trees_.find(name);
    if (it != trees_.end() && !it->second->empty) {
      if (empty) return;
      failAt(root->pos, fmt::format("template: multiple definition of template {}", text::Quote(name)));
    }
    auto tree = std::make_shared<Tree>();
    tree->name = name;
    tree->file = std::string(file_);
    tree->source = source_;
    tree->root = std::move(root);
    tree->slots = scope.slots;
    tree->empty = empty;
    trees_[name] = std::move(tree);
  }

  std::string templateName(const Token& t, std::string_view context) {
    if (t.type != Tok::String && t.type != Tok::RawString) unexpected(t, context);
    auto s = unquote(t.val);
    if (!s) failAt(t.pos, fmt::format("malformed string {}", t.val));
    return *s;
  }

  void parseDefinition() {
    const Token& nameTok = nextNonSpace();
    const std::string name = templateName(nameTok, "define clause");
    expect(Tok::RightDelim, "define clause");
    definitionBody(name, "define clause");
  }

  // The body of a {{define}} or {{block}} up to its {{end}}: a tree of its
  // own, with its own variables.
  void definitionBody(const std::string& name, std::string_view context) {
    // The body's nodes draw slots and variables from this fresh scope, so an enclosing branch's
    // variables are unknown inside it.
    Scope scope;
    Scope* outer = scope_;
    scope_ = &scope;
    auto [list, stop] = itemList();
    if (stop.stop != Stop::End) failAt(stop.pos, fmt::format("unexpected {{{{else}}}} in {}", context));
    // The pointer must go back to the outer scope before this frame ends, or it would dangle and
    // later nodes would be numbered in the wrong tree.
    scope_ = outer;
    add(name, std::move(list), scope);
  }

  // Reads items until an end or else, which is already consumed on return, apart from the if or
  // with of an else-if or else-with. Reaching the end of input first is an error, since each list
  // read here needs a closing action.
  Items itemList() {
    auto list = std::make_unique<ListNode>(peekNonSpace().pos, scope_->slots++);
    while (peekNonSpace().type != Tok::Eof) {
      auto [node, stop] = textOrAction();
      if (!node) return {std::move(list), stop};
      list->nodes.push_back(std::move(node));
    }
    failAt(peek().pos, "unexpected EOF");
  }

  // A null node in the result means that an end or else was read, and only then does the stop
  // field carry meaning.
  Item textOrAction() {
    const Token& t = nextNonSpace();
    if (t.type == Tok::Text) return {std::make_unique<TextNode>(t.pos, std::string(t.val), scope_->slots++), {}};
    if (t.type == Tok::LeftDelim) return action();
    unexpected(t, "input");
  }

  Item action() {
    const Token& t = nextNonSpace();
    switch (t.type) {
      case Tok::Block: return {blockControl(t), {}};
      case Tok::Break:
      case Tok::Continue: return {loopControl(t), {}};
      case Tok::Else: return {nullptr, elseControl(t)};
      case Tok::End: expect(Tok::RightDelim, "end"); return {nullptr, {Stop::End, t.pos}};
      case Tok::If: return {branch(NodeType::If, t.pos, "if"), {}};
      case Tok::Range: return {branch(NodeType::Range, t.pos, "range"), {}};
      case Tok::With: return {branch(NodeType::With, t.pos, "with"), {}};
      case Tok::Template: return {templateControl(t), {}};
      default: break;
    }
    // The token was no control keyword, so it is the start of a pipeline and is put back for
    // pipeline() to read.
    backup();
    auto node = std::make_unique<ActionNode>(peekNonSpace().pos, scope_->slots++);
    node->pipe = pipeline("command", Tok::RightDelim);
    return {std::move(node), {}};
  }

  std::unique_ptr<Node> loopControl(const Token& t) {
    const bool isBreak = t.type == Tok::Break;
    const Token& close = nextNonSpace();
    if (close.type != Tok::RightDelim) unexpected(close, isBreak ? "{{break}}" : "{{continue}}");
    if (scope_->rangeDepth == 0) failAt(t.pos, isBreak ? "{{break}} outside {{range}}" : "{{continue}} outside {{range}}");
    return std::make_unique<Node>(isBreak ? NodeType::Break : NodeType::Continue, t.pos);
  }

  Stopper elseControl(const Token& t) {
    // "{{else if" and "{{else with" leave the keyword for the branch to read.
    const Token& p = peekNonSpace();
    if (p.type == Tok::If || p.type == Tok::With) return {Stop::Else, t.pos};
    expect(Tok::RightDelim, "else");
    return {Stop::Else, t.pos};
  }

  std::unique_ptr<Node> branch(NodeType type, uint32_t pos, std::string_view context) {
    const Nested level(*this, pos);
    // Taken before the header is parsed, so a variable declared there is known in both bodies and
    // forgotten after the end.
    const std::size_t varMark = scope_->vars.size();
    auto node = std::make_unique<BranchNode>(type, pos);
    node->pipe = pipeline(context, Tok::RightDelim);
    // The count covers only the main body. A break in the else part of a range therefore needs
    // another range around it.
    if (type == NodeType::Range) ++scope_->rangeDepth;
    auto [list, stop] = itemList();
    if (type == NodeType::Range) --scope_->rangeDepth;
    node->list = std::move(list);
    if (stop.stop == Stop::Else) {
      const Token& p = peekNonSpace();
      // The keyword must match the branch. With an else-with inside an if, the keyword is still
      // unread when itemList() starts, and textOrAction() rejects it.
      if ((type == NodeType::If && p.type == Tok::If) || (type == NodeType::With && p.type == Tok::With)) {
        // {{else if x}}...{{end}} is {{else}}{{if x}}...{{end}}{{end}}.
        next();
        node->elseList = std::make_unique<ListNode>(stop.pos, scope_->slots++);
        // The recursive call consumes the single end that closes the whole chain. This branch's
        // nesting level is still held, so each else-if costs one more: an if with 199 of them is
        // the longest chain accepted at top level.
        node->elseList->nodes.push_back(branch(type, p.pos, context));
      } else {
        auto [elseList, end] = itemList();
        if (end.stop != Stop::End) failAt(end.pos, "expected end; found {{else}}");
        node->elseList = std::move(elseList);
      }
    }
    scope_->vars.resize(varMark);
    return node;
  }

  std::unique_ptr<Node> templateControl(const Token& t) {
    const std::string name = templateName(nextNonSpace(), "template clause");
    auto node = std::make_unique<TemplateNode>(t.pos, name, scope_->slots++);
    // The argument is optional here; if the name is not followed directly by the closing
    // delimiter, the token is put back and a pipeline must follow.
    if (nextNonSpace().type != Tok::RightDelim) {
      backup();
      node->pipe = pipeline("template clause", Tok::RightDelim);
    }
    return node;
  }

  // {{block "name" pipeline}} body {{end}}: defines "name" and calls it.
  std::unique_ptr<Node> blockControl(const Token& t) {
    const Nested level(*this, t.pos);
    const std::string name = templateName(nextNonSpace(), "block clause");
    // The call's slot and its pipeline belong to the enclosing tree, so they come before
    // definitionBody() switches scope. The pipeline is required, as checkPipeline() refuses an
    // empty one.
    auto node = std::make_unique<TemplateNode>(t.pos, name, scope_->slots++);
    node->pipe = pipeline("block clause", Tok::RightDelim);
    definitionBody(name, "block clause");
    return node;
  }

  // Reads optional declarations, then commands up to the given closing token, which it consumes.
  // Any other closer is unexpected, so a parenthesis left open at the closing delimiter is
  // reported here.
  std::unique_ptr<PipeNode> pipeline(std::string_view context, Tok end) {
    auto pipe = std::make_unique<PipeNode>(peekNonSpace().pos);
    declarations(*pipe, context);
    for (;;) {
      const Token& t = nextNonSpace();
      if (t.type == end) {
        pipe->end = t.pos;
        checkPipeline(*pipe, context, t.pos);
        return pipe;
      }
      switch (t.type) {
        case Tok::Bool: case Tok::CharConstant: case Tok::Dot: case Tok::Field: case Tok::Identifier:
        case Tok::Number: case Tok::Nil: case Tok::RawString: case Tok::String: case Tok::Variable:
        case Tok::LeftParen:
          backup();
          pipe->cmds.push_back(command());
          break;
        default:
          unexpected(t, context);
      }
    }
  }

  // Takes "$x :=" or "$x =", and in a range also two names. For "$i, $v := .L" the first pass
  // records $i and sees the comma, and the second records $v and stops at the operator. A second
  // comma, or a first one outside range, is an error.
  void declarations(PipeNode& pipe, std::string_view context) {
    for (;;) {
      const std::size_t mark = i_;
      const Token& v = peekNonSpace();
      if (v.type != Tok::Variable) return;
      next();
      const Token& n = peekNonSpace();
      if (n.type == Tok::Declare || n.type == Tok::Assign) {
        next();
        pipe.isAssign = n.type == Tok::Assign;
        if (pipe.isAssign && !known(v.val)) failAt(v.pos, fmt::format("undefined variable {}", text::Quote(v.val)));
        pipe.decl.emplace_back(v.val);
        // The name becomes known before its value is parsed and stays so until the enclosing
        // branch or tree ends. An assignment pushes its name again, which does not affect the
        // lookup in known().
        scope_->vars.emplace_back(v.val);
        return;
      }
      if (n.type == Tok::Char && n.val == ",") {
        next();
        pipe.decl.emplace_back(v.val);
        scope_->vars.emplace_back(v.val);
        if (context == "range" && pipe.decl.size() < 2) {
          const Tok after = peekNonSpace().type;
          if (after == Tok::Variable || after == Tok::RightDelim || after == Tok::RightParen) continue;
          failAt(v.pos, "range can only initialize variables");
        }
        failAt(v.pos, fmt::format("too many declarations in {}", context));
      }
      // No operator followed, so the cursor rewinds and command() reads the variable again as an
      // operand.
      i_ = mark;  // the variable is an operand
      return;
    }
  }

  void checkPipeline(const PipeNode& pipe, std::string_view context, uint32_t pos) const {
    if (pipe.cmds.empty()) failAt(pos, fmt::format("missing value for {}", context));
    for (std::size_t i = 1; i < pipe.cmds.size(); ++i) {
      // args[0] exists because command() refuses to return without an operand. A literal may open
      // a pipeline but not follow a pipe: {{1 | 2}} fails at stage 2.
      switch (pipe.cmds[i]->args[0]->type) {
        case NodeType::Bool: case NodeType::Dot: case NodeType::Nil: case NodeType::Number: case NodeType::String:
          failAt(pipe.cmds[i]->pos, fmt::format("non executable command in pipeline stage {}", i + 1));
        default:
          break;
      }
    }
  }

  // Operands must be separated by spaces, since only a space continues the loop. For "f .X | g" it
  // collects f and .X, finds no operand after the last space, and stops at the pipe.
  std::unique_ptr<CommandNode> command() {
    auto cmd = std::make_unique<CommandNode>(peekNonSpace().pos);
    for (;;) {
      peekNonSpace();
      if (auto operand = this->operand()) cmd->args.push_back(std::move(operand));
      const Token& t = next();
      if (t.type == Tok::Space) continue;
      if (t.type == Tok::RightDelim || t.type == Tok::RightParen) {
        cmd->end = t.pos;
        // Either closer is put back for pipeline() to judge, while a pipe is consumed so that the
        // next command starts right after it.
        backup();
      } else if (t.type == Tok::Pipe) {
        cmd->end = t.pos;
      } else {
        unexpected(t, "operand");
      }
      break;
    }
    if (cmd->args.empty()) failAt(cmd->pos, "empty command");
    return cmd;
  }

  std::unique_ptr<Node> operand() {
    auto node = term();
    // Only a field that touches the term belongs to it: .A.B becomes one node with two names,
    // whereas .A .B are two operands.
    if (!node || peek().type != Tok::Field) return node;
    std::vector<std::string> fields;
    while (peek().type == Tok::Field) fields.emplace_back(next().val.substr(1));
    switch (node->type) {
      case NodeType::Field:
      case NodeType::Variable: {
        auto& f = static_cast<FieldNode&>(*node);
        for (auto& x : fields) f.idents.push_back(std::move(x));
        return node;
      }
      case NodeType::Bool: case NodeType::String: case NodeType::Number: case NodeType::Nil: case NodeType::Dot:
        // The quoted text runs from the term to the end of its last field, because the loop above
        // has already consumed all the fields.
        failAt(node->pos, fmt::format("unexpected . after term {}",
                                      text::Quote(text_.substr(node->pos, peek().pos - node->pos))));
      // What remains is a function name or a parenthesized pipeline; its fields are kept in a
      // wrapper around it.
      default: {
        auto chain = std::make_unique<ChainNode>(node->pos);
        chain->node = std::move(node);
        chain->fields = std::move(fields);
        return chain;
      }
    }
  }

  bool known(std::string_view var) const {
    for (const auto& v : scope_->vars)
      if (v == var) return true;
    return false;
  }

  // Returns null with the token put back when it cannot start a term, leaving the caller to decide
  // what the token means.
  std::unique_ptr<Node> term() {
    const Token& t = nextNonSpace();
    switch (t.type) {
      case Tok::Identifier: {
        // Function names are checked while parsing, so a misspelt name is reported even in a
        // branch that would never run.
        if (!hasFunc_(t.val)) failAt(t.pos, fmt::format("function {} not defined", text::Quote(t.val)));
        return std::make_unique<LeafNode>(NodeType::Identifier, t.pos, std::string(t.val));
      }
      case Tok::Dot: return std::make_unique<LeafNode>(NodeType::Dot, t.pos, ".");
      case Tok::Nil: return std::make_unique<LeafNode>(NodeType::Nil, t.pos, "nil");
      case Tok::Variable: {
        if (!known(t.val)) failAt(t.pos, fmt::format("undefined variable {}", text::Quote(t.val)));
        auto v = std::make_unique<FieldNode>(NodeType::Variable, t.pos);
        v->idents.emplace_back(t.val);
        return v;
      }
      case Tok::Field: {
        auto f = std::make_unique<FieldNode>(NodeType::Field, t.pos);
        f->idents.emplace_back(t.val.substr(1));
        return f;
      }
      case Tok::Bool: {
        auto b = std::make_unique<LeafNode>(NodeType::Bool, t.pos, std::string(t.val));
        b->value = Value(t.val == "true");
        return b;
      }
      case Tok::Number: {
        auto v = parseNumber(t.val);
        if (!v) failAt(t.pos, fmt::format("bad number syntax: {}", text::Quote(t.val)));
        auto n = std::make_unique<LeafNode>(NodeType::Number, t.pos, std::string(t.val));
        n->value = *v;
        return n;
      }
      case Tok::CharConstant: {
        auto s = unquote(t.val);
        text::Rune r{0, 0};
        if (s && !s->empty()) r = text::DecodeRune(*s, 0);
        // The constant must decode to exactly one code point that uses up all its bytes; '' and
        // 'ab' are refused. The result is an ordinary number node, so 'a' gives 97.
        if (!s || s->empty() || r.width != s->size())
          failAt(t.pos, fmt::format("malformed character constant: {}", t.val));
        auto n = std::make_unique<LeafNode>(NodeType::Number, t.pos, std::string(t.val));
        n->value = Value(static_cast<int64_t>(r.value));
        return n;
      }
      case Tok::LeftParen: {
        const Nested level(*this, t.pos);
        auto p = pipeline("parenthesized pipeline", Tok::RightParen);
        return p;
      }
      case Tok::String:
      case Tok::RawString: {
        auto s = unquote(t.val);
        if (!s) failAt(t.pos, fmt::format("malformed string {}", t.val));
        auto n = std::make_unique<LeafNode>(NodeType::String, t.pos, std::move(*s));
        // The reference must be to the node's own string, after the text has moved there; one to
        // the local would dangle on return. Nodes cannot be copied or moved, so the string stays
        // in place.
        n->value = Value::Ref(n->text);
        return n;
      }
      default:
        backup();
        return nullptr;
    }
  }

  // The file, topName, text and hasFunc members are borrowed from the caller and must outlive the
  // parser.
  std::string_view file_;
  const std::string& topName_;
  std::string_view text_;
  const std::function<bool(std::string_view)>& hasFunc_;
  std::shared_ptr<const std::string> source_;
  std::vector<Token> tokens_;
  // Index of the next unread token.
  std::size_t i_ = 0;
  // Kept per parser and not per scope, so blocks and branches nested in one another add up to the
  // same limit.
  int nesting_ = 0;
  Scope* scope_ = nullptr;
  std::map<std::string, std::shared_ptr<Tree>> trees_;
};

}  // namespace

// Anything but white-space text makes the list non-empty, even an action that would print nothing;
// a list without nodes is empty.
bool IsEmpty(const ListNode& root) {
  for (const auto& n : root.nodes) {
    if (n->type != NodeType::Text) return false;
    if (!isSpaceText(static_cast<const TextNode&>(*n).text)) return false;
  }
  return true;
}

// The arguments need to live only for this call: the trees own copies of the names and text, and
// hasFunc is not kept. A syntax error throws ParseError.
Trees Parse(std::string_view file, const std::string& topName, std::string_view text,
            const std::function<bool(std::string_view)>& hasFunc) {
  return Parser(file, topName, text, hasFunc).Run();
}

}  // namespace vrn::platform::tmpl::detail
