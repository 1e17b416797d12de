#include "crashreporting/flgelf.h"
#include "crashreporting/flghost.h"
#include "crashreporting/flgunwind.h"

#include <gtest/gtest.h>

#include <QList>

#include <cstdlib>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <ucontext.h>

namespace
{

TEST(FLGElfImages, EveryLoadedSegmentLiesInsideItsImage)
{
    // Each image's range must hold all of its segments (code at the end of the text, data),
    // or addresses there are matched to no image and get no symbol.
    struct Result {
        int images = 0;
        int withTables = 0;
        QStringList failures;
    } result;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *result = static_cast<Result *>(data);
            uintptr_t header = 0;
            for (int i = 0; i < info->dlpi_phnum && !header; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD)
                    header = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr
                        - info->dlpi_phdr[i].p_offset;
            FLGImageInfo image {};
            if (!header || !FLGElfSafeInspectImage(header, &image))
                return 0; // the kernel's vDSO among them may have no header to read
            ++result->images;
            result->withTables += image.ehFrameHdr != 0;
            if (image.bias != info->dlpi_addr)
                result->failures
                    << QStringLiteral("%1: bias").arg(QString::fromUtf8(info->dlpi_name));
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr) &segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD)
                    continue;
                const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
                if (start < image.header || start + segment.p_memsz > image.header + image.size)
                    result->failures << QString::fromUtf8(info->dlpi_name);
            }
            return 0;
        },
        &result);
    EXPECT_GT(result.images, 3);
    EXPECT_GT(result.withTables, 3);
    EXPECT_TRUE(result.failures.isEmpty()) << result.failures.join(u' ').toStdString();
}

[[gnu::noinline]] int internalFunction(int value)
{
    asm volatile("" ::: "memory");
    return value * 3 + 1;
}

TEST(FLGElfImages, SymbolsComeFromTheSymbolTableToo)
{
    // A function with internal linkage is in .symtab only: the dynamic linker does not know it.
    const auto address = reinterpret_cast<uintptr_t>(&internalFunction) + 2;
    Dl_info info {};
    const bool dynamic = dladdr(reinterpret_cast<void *>(address), &info) && info.dli_sname;
    EXPECT_FALSE(dynamic && QByteArray(info.dli_sname).contains("internalFunction"));

    const uintptr_t header = FLGElfMainHeader();
    const QByteArray path = FLGLoadedImagePath(header);
    ASSERT_FALSE(path.isEmpty());
    FLGImageInfo image {};
    ASSERT_TRUE(FLGElfSafeInspectImage(header, &image));
    QString name;
    quint64 offset = 0;
    ASSERT_TRUE(
        FLGElfSymbolInFile(path, FLGUUIDToNSString(image.uuid), address - header, &name, &offset));
    EXPECT_TRUE(name.contains(QStringLiteral("internalFunction"))) << name.toStdString();
    EXPECT_EQ(offset, reinterpret_cast<uintptr_t>(&internalFunction) - header);
    // Another build of the file is not asked.
    EXPECT_FALSE(FLGElfSymbolInFile(path, QString(32, u'0'), address - header, &name, &offset));
}

#if defined(__x86_64__)

// Frames seen from inside a comparison function that the C library's qsort calls: the library
// keeps no frame pointers, so only its call-frame tables lead past it.
struct Walks {
    QList<quint64> ours;
    QList<quint64> system;
};
Walks *walks = nullptr;

[[gnu::noinline]] int compareAndWalk(const void *a, const void *b)
{
    if (walks && walks->ours.isEmpty()) {
        ucontext_t context;
        getcontext(&context);
        void *system[128];
        const int count = backtrace(system, 128);
        for (int i = 0; i < count; ++i)
            walks->system.append(reinterpret_cast<quint64>(system[i]));

        static FLGUnwindImages images;
        FLGUnwindSafeCollectImages(&images, FLGElfMainHeader());
        FLGThreadRegisters registers {};
        FLGThreadRegistersFromContext(&context, &registers);
        FLGUnwindCursor cursor;
        FLGUnwindInit(&cursor, registers);
        do
            walks->ours.append(cursor.pc);
        while (walks->ours.size() < 128 && FLGUnwindSafeStep(&cursor, &images));
    }
    return *static_cast<const int *>(a) - *static_cast<const int *>(b);
}

TEST(FLGUnwind, WalksThroughLibrariesWithoutFramePointersLikeTheSystemUnwinder)
{
    Walks result;
    walks = &result;
    int values[] = { 3, 1, 2 };
    qsort(values, 3, sizeof(int), compareAndWalk);
    walks = nullptr;
    ASSERT_GT(result.system.size(), 4);
    ASSERT_GT(result.ours.size(), 4);
    // Frame 0 is where each walk began (two calls apart); from the caller on they agree.
    EXPECT_EQ(result.ours.mid(1), result.system.mid(1));
}

TEST(FLGUnwind, UnreadableStacksEndTheWalk)
{
    static FLGUnwindImages images;
    FLGUnwindSafeCollectImages(&images, FLGElfMainHeader());
    ASSERT_GT(images.count, 3u);
    EXPECT_TRUE(FLGUnwindFindImage(&images, reinterpret_cast<uintptr_t>(&compareAndWalk)));
    EXPECT_FALSE(FLGUnwindFindImage(&images, 16));

    // A pc inside the test's code, but a stack and frame pointer that point nowhere.
    FLGThreadRegisters registers {};
    registers.pc = reinterpret_cast<uintptr_t>(&internalFunction) + 4;
    registers.general[REG_RIP] = registers.pc;
    registers.general[REG_RSP] = 8;
    registers.general[REG_RBP] = 24;
    FLGUnwindCursor cursor;
    FLGUnwindInit(&cursor, registers);
    EXPECT_FALSE(FLGUnwindSafeStep(&cursor, &images));

    // A jump to address 0 still finds the caller on top of the stack.
    quint64 stack[4] = { reinterpret_cast<uintptr_t>(&internalFunction) + 4, 0, 0, 0 };
    registers.pc = 0;
    registers.general[REG_RSP] = reinterpret_cast<uintptr_t>(stack);
    FLGUnwindInit(&cursor, registers);
    ASSERT_TRUE(FLGUnwindSafeStep(&cursor, &images));
    EXPECT_EQ(cursor.pc, stack[0]);
}

#endif

} // namespace
