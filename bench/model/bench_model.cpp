#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "core/model/model.hpp"

using namespace velto::model;

namespace {

// A document of `count` blocks shaped like a long note: paragraphs with a
// bold word, headings, nested list items and a table now and then.
Document big_document(std::size_t count) {
  Document doc = Document::create();
  doc.title = RichText::plain("一份很长的笔记");
  doc.blocks.clear();
  TextStyle bold;
  bold.bold = true;
  std::size_t made = 0;
  while (made < count) {
    std::size_t i = made;
    if (i % 50 == 0) {
      Block heading = Block::of_kind(BlockKind::Heading{static_cast<std::uint8_t>(1 + i % 3), true});
      heading.text = RichText::plain(fmt::format("第 {} 节 Section heading", i / 50));
      doc.blocks.push_back(std::move(heading));
      ++made;
    } else if (i % 20 == 0) {
      Block item = Block::of_kind(BlockKind::Bulleted{});
      item.text = RichText::plain("A list item with a nested child below it");
      Block child = Block::of_kind(BlockKind::Bulleted{});
      child.text = RichText::plain("The nested child item of the list");
      item.children.push_back(std::move(child));
      doc.blocks.push_back(std::move(item));
      made += 2;
    } else {
      Block para = Block::paragraph("");
      para.text.push_styled(fmt::format("Paragraph {} of the note, with some ordinary text ", i), {});
      para.text.push_styled("and a bold part", bold);
      para.text.push_styled(" 然后是一些中文文字。", {});
      doc.blocks.push_back(std::move(para));
      ++made;
    }
  }
  return doc;
}

void BM_DocumentClone(benchmark::State& state) {
  Document doc = big_document(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Document copy = doc.clone();
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_DocumentClone)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_DocumentEquality(benchmark::State& state) {
  Document doc = big_document(static_cast<std::size_t>(state.range(0)));
  Document copy = doc.clone();
  for (auto _ : state) {
    bool same = doc == copy;
    benchmark::DoNotOptimize(same);
  }
}
BENCHMARK(BM_DocumentEquality)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_EstimateSize(benchmark::State& state) {
  Document doc = big_document(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::uint64_t total = 0;
    walk_blocks(doc.blocks, [&](const Block& b) { estimate_size(b, total); });
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_EstimateSize)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// Mutable access copies every shared block: the cost of a copy without sharing.
void unshare(BlockList& blocks) {
  for (Block& block : blocks) unshare(block.children);
}

void BM_DocumentDeepCopy(benchmark::State& state) {
  Document doc = big_document(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Document copy = doc.clone();
    unshare(copy.blocks);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_DocumentDeepCopy)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_DocumentEqualityUnshared(benchmark::State& state) {
  Document doc = big_document(static_cast<std::size_t>(state.range(0)));
  Document copy = doc.clone();
  unshare(copy.blocks);
  for (auto _ : state) {
    bool same = doc == copy;
    benchmark::DoNotOptimize(same);
  }
}
BENCHMARK(BM_DocumentEqualityUnshared)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace
