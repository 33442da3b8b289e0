#include "bench/bench_run.h"

#include <future>

#include "host/error.h"
#include "host/input_file.h"
#include "host/loader_image.h"
#include "host/output_file.h"
#include "host/program_runner.h"
#include "host/symbols.h"
#include "platform/memory_map.h"

namespace tavrine::bench {
namespace {

namespace fs = std::filesystem;

std::string mebibytes(uint64_t bytes) {
  const uint64_t hundredths = (bytes * 100 + (1 << 19)) >> 20;
  const std::string fraction = std::to_string(hundredths % 100);
  return std::to_string(hundredths / 100) + "." + (fraction.size() < 2 ? "0" : "") + fraction + " MiB";
}

void append_word(std::vector<uint8_t>& bytes, uint32_t word) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
}

// The measured kernel: the payload's parts, one after the other.
fs::path write_payload(const std::vector<fs::path>& parts, const fs::path& dir) {
  std::vector<uint8_t> kernel;
  for (const fs::path& part : parts) {
    const std::vector<uint8_t> bytes = host::read_file(part);
    kernel.insert(kernel.end(), bytes.begin(), bytes.end());
  }
  if (kernel.empty()) throw host::Error("the payload's parts hold no byte: nothing to pack");
  const fs::path file = dir / "kernel.bin";
  host::write_file_atomically(file, kernel);
  return file;
}

struct Baseline {
  fs::path elf, flat;
  PhaseMap phases;
};

Baseline read_baseline(const fs::path& dir, const std::string& level) {
  Baseline baseline{dir / ("baseline-" + level + ".elf"), dir / ("baseline-" + level + ".bin"), {}};
  const host::SymbolTable symbols = host::SymbolTable::read(baseline.elf);
  const uint32_t input = symbols.address("baseline_input");
  if (fs::file_size(baseline.flat) != input - TAVRINE_LINK_BASE) {
    throw host::FileError(baseline.flat, "does not end at baseline_input, where the stream must follow");
  }
  baseline.phases = baseline_phases(symbols);
  return baseline;
}

// The baseline program with the stream behind it: its length word, then its bytes.
fs::path write_baseline_input(const Baseline& baseline, const std::vector<uint8_t>& stream, const fs::path& file) {
  std::vector<uint8_t> bytes = host::read_file(baseline.flat);
  append_word(bytes, static_cast<uint32_t>(stream.size()));
  bytes.insert(bytes.end(), stream.begin(), stream.end());
  host::write_file_atomically(file, bytes);
  return file;
}

struct Measured {
  std::string label;
  fs::path dir;  // the subject's work folder
  host::LoaderImage image;
  fs::path kernel;
  fs::path stream;
  uint64_t stream_bytes = 0;
};

BenchFigures measure(const BenchSettings& settings, const fs::path& work) {
  const auto progress = [&](const std::string& step) {
    if (settings.progress) settings.progress(step);
  };
  const fs::path payload_dir = work / "payload";
  const fs::path default_dir = work / "default-image";
  fs::create_directories(payload_dir);
  fs::create_directories(default_dir);

  const fs::path payload_kernel = write_payload(settings.payload_parts, payload_dir);
  progress("packing the payload (" + mebibytes(fs::file_size(payload_kernel)) + ") with tavrine-image");
  const fs::path payload_image = payload_dir / "image";
  host::run_checked(
      {.program = settings.image_tool, .arguments = {payload_kernel.string(), "-o", payload_image.string()}});

  std::vector<Measured> measured;
  measured.push_back({"payload (" + mebibytes(fs::file_size(payload_kernel)) + ")", payload_dir,
                      host::read_loader_image(payload_image), payload_kernel, {}, 0});
  measured.push_back({"default image (sample kernel)", default_dir,
                      host::read_loader_image(settings.default_image_dir), settings.default_kernel, {}, 0});

  std::vector<Baseline> baselines;
  for (const char* level : decoder_levels) baselines.push_back(read_baseline(settings.baseline_dir, level));

  progress("booting the loader and the baseline programs in the simulator, all at once");
  // Every boot, all at once: each is one simulator on a thread of its own.
  struct Boots {
    PhaseMap loader_phases;
    std::future<BootCount> loader;
    std::vector<std::future<BootCount>> baselines;
  };
  std::vector<Boots> boots;
  for (Measured& subject : measured) {
    const std::vector<uint8_t> stream = subject.image.read_payload_stream();
    subject.stream = subject.dir / "stream.lzma";
    subject.stream_bytes = stream.size();
    host::write_file_atomically(subject.stream, stream);

    Boots& boot = boots.emplace_back();
    boot.loader_phases = loader_phases(subject.image);
    boot.loader = std::async(std::launch::async, count_boot,
                             BootProgram{"the loader for the " + subject.label, subject.image.delivered_elf(),
                                         std::nullopt, boot.loader_phases, subject.kernel});
    for (size_t i = 0; i < baselines.size(); ++i) {
      const std::string name = "baseline-" + std::string(decoder_levels[i]);
      const fs::path input = write_baseline_input(baselines[i], stream, subject.dir / (name + ".bin"));
      boot.baselines.push_back(std::async(std::launch::async, count_boot,
                                          BootProgram{"the " + name + " program for the " + subject.label, input,
                                                      TAVRINE_LINK_BASE, baselines[i].phases, subject.kernel}));
    }
  }

  BenchFigures figures;
  figures.payload_parts = settings.payload_parts;
  for (size_t s = 0; s < measured.size(); ++s) {
    Subject subject;
    subject.label = measured[s].label;
    subject.stream_bytes = measured[s].stream_bytes;
    subject.loader = boots[s].loader.get();
    subject.loader_decoder_code_bytes = boots[s].loader_phases.decoder_code_bytes;
    for (size_t i = 0; i < baselines.size(); ++i) {
      subject.baselines[i] = {boots[s].baselines[i].get(), baselines[i].phases.decoder_code_bytes};
    }
    figures.subjects.push_back(subject);
  }
  progress("timing the host decoders, " + std::to_string(settings.host_runs) + " runs each");
  // Timed only now, with no simulator running beside them.
  for (size_t s = 0; s < measured.size(); ++s) {
    figures.subjects[s].host = time_host_decoders(settings.host, measured[s].stream, measured[s].kernel,
                                                  measured[s].dir, settings.host_runs);
  }
  return figures;
}

}  // namespace

// The work folder keeps what a good run measured (the images, streams and baseline inputs); a
// failed run leaves none of it.
BenchFigures run_bench(const BenchSettings& settings) {
  const fs::path work = settings.output_dir / "work";
  fs::remove_all(work);
  try {
    return measure(settings, work);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(work, ignored);
    throw;
  }
}

}  // namespace tavrine::bench
