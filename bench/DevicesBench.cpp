// Benchmarks of the devices layer: loading the system's usb.ids, naming a few devices and a
// name lookup, with the heap the loaded names hold and the peak while loading, counted by this
// program's own operator new.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "devices/UsbIds.h"

namespace {

std::atomic<std::size_t> g_current{0};
std::atomic<std::size_t> g_peak{0};

// Each block carries its size in front, so delete can count it off.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Allocate(std::size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    *reinterpret_cast<std::size_t*>(block) = size;
    const std::size_t now = g_current += size;
    std::size_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return block + kHeader;
}

void Release(void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    g_current -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* pointer) noexcept {
    Release(pointer);
}
void operator delete[](void* pointer) noexcept {
    Release(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    Release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    Release(pointer);
}

namespace morvex::devices {
namespace {

// The first system copy, as the program finds it.
std::string SystemFile() {
    UsbNames names(UsbIdsSearchPath({}));
    return names.Source();
}

void BM_LoadUsbIds(benchmark::State& state) {
    const auto file = SystemFile();
    if (file.empty()) {
        state.SkipWithError("no usb.ids on this system (Debian package usb.ids)");
        return;
    }
    std::size_t held = 0;
    std::size_t peak = 0;
    std::size_t vendors = 0;
    std::size_t products = 0;
    for (auto _ : state) {
        const std::size_t before = g_current;
        g_peak = before;
        const auto index = UsbIdsIndex::FromFile(file);
        held = g_current - before;
        peak = g_peak - before;
        vendors = index.VendorCount();
        products = index.ProductCount();
        benchmark::DoNotOptimize(index.VendorName(0x0781));
    }
    state.counters["heap_held_KiB"] = static_cast<double>(held) / 1024.0;
    state.counters["heap_peak_KiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["vendors"] = static_cast<double>(vendors);
    state.counters["products"] = static_cast<double>(products);
}
BENCHMARK(BM_LoadUsbIds)->Unit(benchmark::kMillisecond);

// What `morvex-cli list --names` does for a table: a few devices named, the file read in
// pieces. Two of the products are unknown, so the whole vendor list is read.
void BM_NameAFewDevices(benchmark::State& state) {
    const auto candidates = UsbIdsSearchPath({});
    const std::vector<UsbDeviceIds> devices = {
        {0x1234, 0x0001}, {0x1234, 0x0002}, {0x0abc, 0x0100}, {0x0abc, 0x0200}};
    std::size_t held = 0;
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = g_current;
        g_peak = before;
        const UsbNames names(candidates, devices);
        benchmark::DoNotOptimize(names.VendorName(0x1234));
        held = g_current - before;
        peak = g_peak - before;
    }
    state.counters["heap_held_KiB"] = static_cast<double>(held) / 1024.0;
    state.counters["heap_peak_KiB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_NameAFewDevices)->Unit(benchmark::kMillisecond);

void BM_LookUpName(benchmark::State& state) {
    const auto index = UsbIdsIndex::FromFile(SystemFile());
    std::uint32_t i = 0;
    for (auto _ : state) {
        // A known product, then ids that are mostly unknown.
        benchmark::DoNotOptimize(index.ProductName(0x0781, 0x5567));
        benchmark::DoNotOptimize(index.VendorName(static_cast<std::uint16_t>(i * 40503u)));
        ++i;
    }
}
BENCHMARK(BM_LookUpName);

}  // namespace
}  // namespace morvex::devices

BENCHMARK_MAIN();
