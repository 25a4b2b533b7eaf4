// A text as lines that can be edited in place: the source pane, a source file's own bytes
// and plain lines in memory all serve the marker edits through it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The few operations on a text that the marker edits need; lines are numbered from 1.
// The annotated source pane implements it; VectorTextLines serves plain text in memory.
class TextLines {
 public:
  virtual ~TextLines() = default;
  virtual std::size_t lineCount() const = 0;
  virtual std::string line(std::size_t n) const = 0;
  virtual void deleteChars(std::size_t n, std::size_t offset, std::size_t count) = 0;
  virtual void insertChars(std::size_t n, std::size_t offset, const std::string& text) = 0;
  virtual void appendToLine(std::size_t n, const std::string& text) = 0;
};

class VectorTextLines : public TextLines {
 public:
  explicit VectorTextLines(std::vector<std::string>& lines) : lines_(lines) {}
  std::size_t lineCount() const override { return lines_.size(); }
  std::string line(std::size_t n) const override;
  void deleteChars(std::size_t n, std::size_t offset, std::size_t count) override;
  void insertChars(std::size_t n, std::size_t offset, const std::string& text) override;
  void appendToLine(std::size_t n, const std::string& text) override;

 private:
  std::vector<std::string>& lines_;
};
