/*
 * Compares what a Word file's information block and bin tables claim with the real sizes of the
 * streams. tablesLieInside works on the block's numbers alone, while binTablesAreSound reads the
 * streams, following each bin table to the formatting pages it names and the file positions in
 * them. The second seeks to the bin tables' offsets without testing them, so the first has to have
 * passed before it is called. It also leaves both streams at other positions than it found them,
 * so later reads need a seek of their own.
 */
#include "src/documents/wordimport/fibcheck.h"

#include <vector>

namespace FibCheck
{

namespace
{

    // One table: where it starts in the table stream, and how many bytes it has.
    struct Place {
        // Pointers to members let one loop read these fields from whichever block it is given. The
        // offset is signed and the length is not, so a negative offset needs a test of its own.
        S32 FIB::*offset;
        U32 FIB::*length;
    };

    // Every table of the table stream the block names, in its order. Left out: the pairs the
    // format keeps unused (fcPlcpad, fcPlcmcr, fcPlcdoaMom, fcPlcdoaHdr, fcUnused), which
    // nothing reads and writers leave as they please, and the undo data, which lies in the
    // document stream.
    constexpr Place Places[] = {
        { &FIB::fcStshfOrig, &FIB::lcbStshfOrig },
        { &FIB::fcStshf, &FIB::lcbStshf },
        { &FIB::fcPlcffndRef, &FIB::lcbPlcffndRef },
        { &FIB::fcPlcffndTxt, &FIB::lcbPlcffndTxt },
        { &FIB::fcPlcfandRef, &FIB::lcbPlcfandRef },
        { &FIB::fcPlcfandTxt, &FIB::lcbPlcfandTxt },
        { &FIB::fcPlcfsed, &FIB::lcbPlcfsed },
        { &FIB::fcPlcfphe, &FIB::lcbPlcfphe },
        { &FIB::fcSttbfglsy, &FIB::lcbSttbfglsy },
        { &FIB::fcPlcfglsy, &FIB::lcbPlcfglsy },
        { &FIB::fcPlcfhdd, &FIB::lcbPlcfhdd },
        { &FIB::fcPlcfbteChpx, &FIB::lcbPlcfbteChpx },
        { &FIB::fcPlcfbtePapx, &FIB::lcbPlcfbtePapx },
        { &FIB::fcPlcfsea, &FIB::lcbPlcfsea },
        { &FIB::fcSttbfffn, &FIB::lcbSttbfffn },
        { &FIB::fcPlcffldMom, &FIB::lcbPlcffldMom },
        { &FIB::fcPlcffldHdr, &FIB::lcbPlcffldHdr },
        { &FIB::fcPlcffldFtn, &FIB::lcbPlcffldFtn },
        { &FIB::fcPlcffldAtn, &FIB::lcbPlcffldAtn },
        { &FIB::fcPlcffldMcr, &FIB::lcbPlcffldMcr },
        { &FIB::fcSttbfbkmk, &FIB::lcbSttbfbkmk },
        { &FIB::fcPlcfbkf, &FIB::lcbPlcfbkf },
        { &FIB::fcPlcfbkl, &FIB::lcbPlcfbkl },
        { &FIB::fcCmds, &FIB::lcbCmds },
        { &FIB::fcSttbfmcr, &FIB::lcbSttbfmcr },
        { &FIB::fcPrDrvr, &FIB::lcbPrDrvr },
        { &FIB::fcPrEnvPort, &FIB::lcbPrEnvPort },
        { &FIB::fcPrEnvLand, &FIB::lcbPrEnvLand },
        { &FIB::fcWss, &FIB::lcbWss },
        { &FIB::fcDop, &FIB::lcbDop },
        { &FIB::fcSttbfAssoc, &FIB::lcbSttbfAssoc },
        { &FIB::fcClx, &FIB::lcbClx },
        { &FIB::fcPlcfpgdFtn, &FIB::lcbPlcfpgdFtn },
        { &FIB::fcAutosaveSource, &FIB::lcbAutosaveSource },
        { &FIB::fcGrpXstAtnOwners, &FIB::lcbGrpXstAtnOwners },
        { &FIB::fcSttbfAtnbkmk, &FIB::lcbSttbfAtnbkmk },
        { &FIB::fcPlcspaMom, &FIB::lcbPlcspaMom },
        { &FIB::fcPlcspaHdr, &FIB::lcbPlcspaHdr },
        { &FIB::fcPlcfAtnbkf, &FIB::lcbPlcfAtnbkf },
        { &FIB::fcPlcfAtnbkl, &FIB::lcbPlcfAtnbkl },
        { &FIB::fcPms, &FIB::lcbPms },
        { &FIB::fcFormFldSttbs, &FIB::lcbFormFldSttbs },
        { &FIB::fcPlcfendRef, &FIB::lcbPlcfendRef },
        { &FIB::fcPlcfendTxt, &FIB::lcbPlcfendTxt },
        { &FIB::fcPlcffldEdn, &FIB::lcbPlcffldEdn },
        { &FIB::fcPlcfpgdEdn, &FIB::lcbPlcfpgdEdn },
        { &FIB::fcDggInfo, &FIB::lcbDggInfo },
        { &FIB::fcSttbfRMark, &FIB::lcbSttbfRMark },
        { &FIB::fcSttbCaption, &FIB::lcbSttbCaption },
        { &FIB::fcSttbAutoCaption, &FIB::lcbSttbAutoCaption },
        { &FIB::fcPlcfwkb, &FIB::lcbPlcfwkb },
        { &FIB::fcPlcfspl, &FIB::lcbPlcfspl },
        { &FIB::fcPlcftxbxTxt, &FIB::lcbPlcftxbxTxt },
        { &FIB::fcPlcffldTxbx, &FIB::lcbPlcffldTxbx },
        { &FIB::fcPlcfhdrtxbxTxt, &FIB::lcbPlcfhdrtxbxTxt },
        { &FIB::fcPlcffldHdrTxbx, &FIB::lcbPlcffldHdrTxbx },
        { &FIB::fcStwUser, &FIB::lcbStwUser },
        { &FIB::fcSttbttmbd, &FIB::cbSttbttmbd },
        { &FIB::fcPgdMother, &FIB::lcbPgdMother },
        { &FIB::fcBkdMother, &FIB::lcbBkdMother },
        { &FIB::fcPgdFtn, &FIB::lcbPgdFtn },
        { &FIB::fcBkdFtn, &FIB::lcbBkdFtn },
        { &FIB::fcPgdEdn, &FIB::lcbPgdEdn },
        { &FIB::fcBkdEdn, &FIB::lcbBkdEdn },
        { &FIB::fcSttbfIntlFld, &FIB::lcbSttbfIntlFld },
        { &FIB::fcRouteSlip, &FIB::lcbRouteSlip },
        { &FIB::fcSttbSavedBy, &FIB::lcbSttbSavedBy },
        { &FIB::fcSttbFnm, &FIB::lcbSttbFnm },
        { &FIB::fcPlcfLst, &FIB::lcbPlcfLst },
        { &FIB::fcPlfLfo, &FIB::lcbPlfLfo },
        { &FIB::fcPlcftxbxBkd, &FIB::lcbPlcftxbxBkd },
        { &FIB::fcPlcftxbxHdrBkd, &FIB::lcbPlcftxbxHdrBkd },
        { &FIB::fcRgbuse, &FIB::lcbRgbuse },
        { &FIB::fcUsp, &FIB::lcbUsp },
        { &FIB::fcUskf, &FIB::lcbUskf },
        { &FIB::fcPlcupcRgbuse, &FIB::lcbPlcupcRgbuse },
        { &FIB::fcPlcupcUsp, &FIB::lcbPlcupcUsp },
        { &FIB::fcSttbGlsyStyle, &FIB::lcbSttbGlsyStyle },
        { &FIB::fcPlgosl, &FIB::lcbPlgosl },
        { &FIB::fcPlcocx, &FIB::lcbPlcocx },
        { &FIB::fcPlcfbteLvc, &FIB::lcbPlcfbteLvc },
        { &FIB::fcPlcflvc, &FIB::lcbPlcflvc },
        { &FIB::fcPlcasumy, &FIB::lcbPlcasumy },
        { &FIB::fcPlcfgram, &FIB::lcbPlcfgram },
        { &FIB::fcSttbListNames, &FIB::lcbSttbListNames },
        { &FIB::fcSttbfUssr, &FIB::lcbSttbfUssr },
    };

} // namespace

bool tablesLieInside(const FIB &fib, std::uint64_t tableStreamSize)
{
    for (const Place &place : Places) {
        const std::uint64_t length = fib.*place.length;
        // A table of length zero is absent and its offset may hold anything. The bin tables are
        // the exception: an absent one passes here but is refused by binTableIsSound.
        if (length == 0)
            continue;
        // The order of the tests matters: only once the offset is known to be within the size can
        // it be subtracted without wrapping around. Comparing the length with the bytes left also
        // avoids a sum of offset and length. In a stream of 1000 bytes, offset 900 passes with
        // length 100 and fails with 101.
        const std::int64_t offset = fib.*place.offset;
        if (offset < 0 || std::uint64_t(offset) > tableStreamSize
            || length > tableStreamSize - std::uint64_t(offset))
            return false;
    }
    return true;
}

namespace
{

    // Formatting pages are numbered from the start of the document stream, so page 3 begins at
    // byte 1536.
    constexpr std::uint64_t PageSize = 512;

    // Whether the next `count` file positions of the stream ascend (none falls back).
    bool positionsAscend(wvStream *stream, std::uint32_t count)
    {
        std::uint32_t previous = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t position = read_32ubit(stream);
            // Equal neighbours are accepted: 5, 5, 9 passes and 5, 4 does not. The first position
            // has nothing before it to be compared with.
            if (i > 0 && position < previous)
                return false;
            previous = position;
        }
        return true;
    }

    // Whether the formatting page (FKP) holds at least one run and its file positions
    // ascend: the reader looks a position up in it, and takes a page without runs for the
    // next one, past the stream's end.
    bool formattingPageIsSound(wvStream *documentStream, std::uint64_t page)
    {
        // The page's last byte holds its number of runs, so it is read before the positions at the
        // page's start.
        wvStream_goto(documentStream, long(page * PageSize + PageSize - 1));
        const std::uint32_t runs = read_8ubit(documentStream);
        // n runs have n + 1 positions of four bytes, which must end before the count byte. 126
        // runs take 508 of the 511 bytes and pass; 127 would take 512 and are refused.
        if (runs == 0 || (runs + 1) * 4 > PageSize - 1)
            return false;
        wvStream_goto(documentStream, long(page * PageSize));
        return positionsAscend(documentStream, runs + 1);
    }

    // Checks one bin table from the outside in: its length, its positions, the page numbers, then
    // the pages themselves. Each step relies on the one before, and the first failure ends the
    // check.
    bool binTableIsSound(
        S32 offset, U32 length, wvStream *tableStream, wvStream *documentStream, bool word97)
    {
        // The positions of n entries and the one past them, then the n page numbers.
        const std::uint32_t entrySize = word97 ? 4 : 2;
        // The test for less than 4 comes first because the subtraction is unsigned and would wrap.
        // A Word 97 table of 20 bytes has (20 - 4) / 8 = 2 entries: three positions, then two page
        // numbers. A length of exactly 4 means no entries and passes without looking at a page.
        if (length < 4 || (length - 4) % (4 + entrySize) != 0)
            return false;
        const std::uint32_t count = (length - 4) / (4 + entrySize);
        // Reading the count + 1 positions leaves the stream at the first page number, so the loop
        // over the pages needs no seek.
        wvStream_goto(tableStream, offset);
        if (!positionsAscend(tableStream, count + 1))
            return false;
        // The count comes from a length already held against the stream's size, which bounds this
        // allocation.
        std::vector<std::uint64_t> pages(count);
        const std::uint64_t documentStreamSize = wvStream_size(documentStream);
        for (std::uint64_t &page : pages) {
            // A page number has 22 bits in Word 97 files.
            page = word97 ? (read_32ubit(tableStream) & 0x3FFFFF) : read_16ubit(tableStream);
            // The whole page must be there, not just its start: in a stream of 1024 bytes page 1
            // ends exactly at the end and passes, while page 2 is refused.
            if ((page + 1) * PageSize > documentStreamSize)
                return false;
        }
        // Runs only after every page number has passed the size test, so the seeks in
        // formattingPageIsSound stay inside the document stream.
        for (const std::uint64_t page : pages)
            if (!formattingPageIsSound(documentStream, page))
                return false;
        return true;
    }

} // namespace

bool binTablesAreSound(const FIB &fib, wvStream *tableStream, wvStream *documentStream, bool word97)
{
    // The paragraph table is not read when the character table has already failed. The same entry
    // size applies to both, so a wrong word97 would misread each of them.
    return binTableIsSound(
               fib.fcPlcfbteChpx, fib.lcbPlcfbteChpx, tableStream, documentStream, word97)
        && binTableIsSound(
            fib.fcPlcfbtePapx, fib.lcbPlcfbtePapx, tableStream, documentStream, word97);
}

} // namespace FibCheck
