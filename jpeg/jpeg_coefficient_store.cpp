#include "jpeg/jpeg_coefficient_store.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include <jerror.h>
#include <sys/mman.h>

namespace velmoran {

constexpr std::size_t kHugePage = 2 * 1024 * 1024;

// One array of coefficient blocks, all rows in one mapping of its own, so
// that letting it go gives the memory back to the system at once rather
// than leaving a hole in the heap.
struct CoefficientStore::Array {
    void* memory = nullptr;
    std::size_t capacity = 0;  // bytes mapped
    std::vector<JBLOCKROW> rows;
    JDIMENSION blocksPerRow = 0;
    JDIMENSION rowCount = 0;
    bool preZero = false;
    bool realized = false;
    JDIMENSION firstUndefinedRow = 0;  // rows from here on hold nothing of this picture yet

    ~Array() { release(); }

    void release() {
        if (memory) munmap(memory, capacity);
        memory = nullptr;
        capacity = 0;
    }

    // Makes room for the requested rows. Memory is kept when it is large
    // enough and not more than four times what is needed, so a small picture
    // after a large one does not hold the large one's memory.
    bool realize() {
        const std::size_t rowBytes = std::size_t(blocksPerRow) * sizeof(JBLOCK);
        const std::size_t bytes = rowBytes * rowCount;
        bool fresh = false;  // a new mapping reads as zeros already
        if (bytes > capacity || bytes < capacity / 4) {
            release();
            // Whole pages, so every row (a multiple of 128 bytes) is aligned as SIMD code wants.
            const std::size_t rounded = (std::max<std::size_t>(bytes, 1) + 4095) / 4096 * 4096;
            void* mapped = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped == MAP_FAILED) return false;
            // Large pages where the system offers them: far fewer page faults
            // when the picture's coefficients are first written.
            if (rounded >= kHugePage) madvise(mapped, rounded, MADV_HUGEPAGE);
            memory = mapped;
            capacity = rounded;
            fresh = true;
        }
        try {
            rows.resize(rowCount);
        } catch (const std::bad_alloc&) {
            return false;
        }
        auto* base = static_cast<std::uint8_t*>(memory);
        for (JDIMENSION y = 0; y < rowCount; ++y) rows[y] = reinterpret_cast<JBLOCKROW>(base + y * rowBytes);
        if (preZero && !fresh) std::memset(memory, 0, bytes);
        firstUndefinedRow = preZero ? rowCount : 0;
        realized = true;
        return true;
    }
};

namespace {

CoefficientStore& storeOf(j_common_ptr cinfo) { return *static_cast<CoefficientStore*>(cinfo->client_data); }

}  // namespace

CoefficientStore::CoefficientStore() = default;
CoefficientStore::~CoefficientStore() = default;

void CoefficientStore::attach(j_common_ptr cinfo, WhenReady whenReady) {
    cinfo->client_data = this;
    used_ = 0;
    whenReady_ = whenReady;
    libjpegRealize_ = cinfo->mem->realize_virt_arrays;
    libjpegFreePool_ = cinfo->mem->free_pool;
    cinfo->mem->request_virt_barray = request;
    cinfo->mem->realize_virt_arrays = realize;
    cinfo->mem->access_virt_barray = access;
    cinfo->mem->free_pool = freePool;
}

jvirt_barray_ptr CoefficientStore::request(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION blocksPerRow,
                                           JDIMENSION rowCount, JDIMENSION) {
    if (pool != JPOOL_IMAGE) ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool);
    CoefficientStore& store = storeOf(cinfo);
    if (store.used_ == store.arrays_.size()) {
        Array* fresh = new (std::nothrow) Array;
        if (!fresh) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 30);
        try {
            store.arrays_.emplace_back(fresh);
        } catch (const std::bad_alloc&) {
            delete fresh;
            ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 31);
        }
    }
    Array& a = *store.arrays_[store.used_++];
    a.blocksPerRow = blocksPerRow;
    a.rowCount = rowCount;
    a.preZero = preZero != FALSE;
    a.realized = false;
    return reinterpret_cast<jvirt_barray_ptr>(&a);
}

void CoefficientStore::realize(j_common_ptr cinfo) {
    CoefficientStore& store = storeOf(cinfo);
    store.libjpegRealize_(cinfo);  // libjpeg's own arrays of samples, if any
    for (std::size_t i = 0; i < store.used_; ++i)
        if (!store.arrays_[i]->realized && !store.arrays_[i]->realize()) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 32);
    if (store.whenReady_.call) store.whenReady_.call(cinfo, store.whenReady_.context);
}

// As libjpeg's own arrays: rows are written in order, and rows not written
// yet are never read (they would hold an earlier picture's coefficients).
JBLOCKARRAY CoefficientStore::access(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION startRow,
                                     JDIMENSION rowCount, boolean writable) {
    auto& a = *reinterpret_cast<Array*>(array);
    if (!a.realized || startRow > a.rowCount || rowCount > a.rowCount - startRow)
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    const JDIMENSION endRow = startRow + rowCount;
    if (a.firstUndefinedRow < endRow) {
        if (!writable || a.firstUndefinedRow < startRow) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
        a.firstUndefinedRow = endRow;
    }
    return a.rows.data() + startRow;
}

// The picture's pool is freed at the end of every picture: its arrays become
// free for the next one, their memory stays.
void CoefficientStore::freePool(j_common_ptr cinfo, int pool) {
    CoefficientStore& store = storeOf(cinfo);
    if (pool == JPOOL_IMAGE) store.used_ = 0;
    store.libjpegFreePool_(cinfo, pool);
}

}  // namespace velmoran
