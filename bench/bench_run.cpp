/*
 * Measures two subjects, the payload's loader image and the default one, along the same path. The
 * stream is read back out of each image, put behind the baseline programs and handed to the host
 * decoders, so the figures of a column belong to the same bytes. The boots run side by side as
 * futures; collecting them all is what lets the host timing start on a quieter machine. Subjects,
 * boots and figures are matched by index, so their vectors must keep one order.
 */
#include "bench/bench_run.h"

#include <future>

#include "host/error.h"
#include "host/input_file.h"
#include "host/loader_image.h"
#include "host/lzma_sdk.h"
#include "host/lzma_stream_format.h"
#include "host/output_file.h"
#include "host/program_runner.h"
#include "host/symbols.h"
#include "platform/memory_map.h"

namespace tavrine::bench {
namespace {

namespace fs = std::filesystem;

// Rounds to the nearest hundredth in whole numbers: 1 << 19 is half of the 2^20 divided by.
// 1,572,864 bytes give 150 hundredths, "1.50 MiB"; 105 hundredths need the padding zero to read
// "1.05" and not "1.5".
std::string mebibytes(uint64_t bytes) {
  const uint64_t hundredths = (bytes * 100 + (1 << 19)) >> 20;
  const std::string fraction = std::to_string(hundredths % 100);
  return std::to_string(hundredths / 100) + "." + (fraction.size() < 2 ? "0" : "") + fraction + " MiB";
}

// Low byte first, whatever the host's own order: 0x00012345 becomes 45 23 01 00. baseline_main
// loads this word directly from memory.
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
  // The check is on the sum, so one empty part among others passes.
  if (kernel.empty()) throw host::Error("the payload's parts hold no byte: nothing to pack");
  const fs::path file = dir / "kernel.bin";
  host::write_file_atomically(file, kernel);
  return file;
}

// The kernel that a ready stream holds, as the SDK decoder makes it: the header's size of bytes.
fs::path write_stream_kernel(const fs::path& stream_file, const fs::path& dir) {
  const std::vector<uint8_t> stream = host::read_file(stream_file);
  const host::StreamHeader header = host::parse_stream_header(stream);
  const host::SdkDecoded decoded = host::sdk_decode(stream, header.uncompressed_size);
  // The size is compared as well as the result code, so a stream that yields fewer bytes than its
  // header gives is refused before it is booted.
  if (decoded.result != SZ_OK || decoded.output.size() != header.uncompressed_size) {
    throw host::FileError(stream_file, "does not decode to the " + std::to_string(header.uncompressed_size) +
                                           " bytes its header gives: the loader could not boot it");
  }
  const fs::path file = dir / "kernel.bin";
  host::write_file_atomically(file, decoded.output);
  return file;
}

struct PayloadImage {
  fs::path image;   // the loader image's folder
  fs::path kernel;  // the kernel it carries
};

// The payload's loader image in `dir`: the parts packed by tavrine-image, or a ready stream as it is.
PayloadImage build_payload_image(const BenchSettings& settings, const fs::path& dir,
                                 const std::function<void(const std::string&)>& progress) {
  const fs::path image = dir / "image";
  if (!settings.payload_stream.empty()) {
    progress("building the loader for the stream " + settings.payload_stream.string() + " with tavrine-image");
    // The tool gets the stream file itself; the kernel to compare with is decoded separately, by
    // the SDK decoder on the host.
    host::run_checked({.program = settings.image_tool,
                       .arguments = {"--stream", settings.payload_stream.string(), "-o", image.string()}});
    return {image, write_stream_kernel(settings.payload_stream, dir)};
  }
  const fs::path kernel = write_payload(settings.payload_parts, dir);
  progress("packing the payload (" + mebibytes(fs::file_size(kernel)) + ") with tavrine-image");
  host::run_checked({.program = settings.image_tool, .arguments = {kernel.string(), "-o", image.string()}});
  return {image, kernel};
}

// One build of the baseline program: the ELF file gives the symbols, the flat file the bytes to
// load. The phases hold for both subjects, since just the data behind the program changes.
struct Baseline {
  fs::path elf, flat;
  PhaseMap phases;
};

Baseline read_baseline(const fs::path& dir, const std::string& variant) {
  Baseline baseline{dir / ("baseline-" + variant + ".elf"), dir / ("baseline-" + variant + ".bin"), {}};
  const host::SymbolTable symbols = host::SymbolTable::read(baseline.elf);
  const uint32_t input = symbols.address("baseline_input");
  // Offset 0 of the flat file is TAVRINE_LINK_BASE, so appended bytes land at baseline_input only
  // if the file ends exactly there. With the symbol 0x1000 above the base, the file must be 4096
  // bytes long; otherwise the program would read its length word from the wrong place.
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

// A subject between set-up and results; stream and stream_bytes stay empty until its stream is
// read from the image.
struct Measured {
  std::string label;
  fs::path dir;  // the subject's work folder
  host::LoaderImage image;
  fs::path kernel;
  fs::path stream;
  uint64_t stream_bytes = 0;
};

BenchFigures measure(const BenchSettings& settings, const fs::path& work) {
  // The callback is optional, and calling an empty std::function would throw.
  const auto progress = [&](const std::string& step) {
    if (settings.progress) settings.progress(step);
  };
  const fs::path payload_dir = work / "payload";
  const fs::path default_dir = work / "default-image";
  fs::create_directories(payload_dir);
  fs::create_directories(default_dir);

  const PayloadImage payload = build_payload_image(settings, payload_dir, progress);

  std::vector<Measured> measured;
  // The payload comes first and the default image second, the order BenchFigures::subjects
  // promises.
  measured.push_back({"payload (" + mebibytes(fs::file_size(payload.kernel)) + ")", payload_dir,
                      host::read_loader_image(payload.image), payload.kernel, {}, 0});
  measured.push_back({"default image (sample kernel)", default_dir,
                      host::read_loader_image(settings.default_image_dir), settings.default_kernel, {}, 0});

  // Read in the order of decoder_variants, so that index i means the same variant here, in
  // Boots::baselines and in Subject::baselines.
  std::vector<Baseline> baselines;
  for (const DecoderVariant& variant : decoder_variants) {
    baselines.push_back(read_baseline(settings.baseline_dir, variant.name));
  }

  progress("booting the loader and the baseline programs in the simulator, all at once");
  // Every boot, all at once: each is one simulator on a thread of its own.
  struct Boots {
    // Futures from std::async wait for their task when destroyed. If measure throws, the boots
    // still running therefore finish before run_bench removes the folder that holds their files.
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
    // The explicit launch policy matters: the default one may defer a boot until get(), and the
    // boots would then run one after the other.
    boot.loader = std::async(std::launch::async, count_boot,
                             BootProgram{"the loader for the " + subject.label, subject.image.delivered_elf(),
                                         std::nullopt, boot.loader_phases, subject.kernel});
    for (size_t i = 0; i < baselines.size(); ++i) {
      const std::string name = "baseline-" + std::string(decoder_variants[i].name);
      const fs::path input = write_baseline_input(baselines[i], stream, subject.dir / (name + ".bin"));
      // A flat file carries no addresses, so the load address is given here, where the loader's
      // ELF file gets nullopt.
      boot.baselines.push_back(std::async(std::launch::async, count_boot,
                                          BootProgram{"the " + name + " program for the " + subject.label, input,
                                                      TAVRINE_LINK_BASE, baselines[i].phases, subject.kernel}));
    }
  }

  BenchFigures figures;
  figures.payload_parts = settings.payload_parts;
  figures.payload_stream = settings.payload_stream;
  for (size_t s = 0; s < measured.size(); ++s) {
    Subject subject;
    subject.label = measured[s].label;
    subject.stream_bytes = measured[s].stream_bytes;
    // get() waits for the boot and rethrows what it threw, so a failed boot ends the run here,
    // before any host timing.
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
  // Leftovers of an earlier run must not mix with the files of this one.
  fs::remove_all(work);
  try {
    return measure(settings, work);
  } catch (...) {
    std::error_code ignored;
    // The error_code form keeps a failed clean-up from replacing the error being handled, which
    // the bare throw then passes on.
    fs::remove_all(work, ignored);
    throw;
  }
}

}  // namespace tavrine::bench
