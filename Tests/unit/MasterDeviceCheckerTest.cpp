/*
 * Checks how MasterDeviceChecker::StoreSweepLists spreads the units found by a sweep over the
 * lists in GlobalData. Every found unit goes into the menu, checker and name lists, and those that
 * no instance uses also go into the free list. Each case stores an earlier sweep first, so that
 * leftovers from it can be told from new entries.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/GlobalData/GlobalData.h"
#include "Modules/GlobalData/ProductDescription.h"
#include "Modules/MasterDeviceChecker/MasterDeviceChecker.h"

namespace
{
using Units = std::vector<MasterDeviceChecker::FoundUnit>;
using Texts = std::vector<std::string>;

const Units earlierSweep = {
    {"10.0.0.7", "Vellacor 7"}, {"10.0.0.8", "Vellacor 8"}, {"10.0.0.9", "Vellacor 9"}};
} // namespace

TEST(MasterDeviceChecker, StoreSweepListsOffersEveryFoundUnitAndFreesTheUnused)
{
    struct Case
    {
        const char* title;
        Units found;
        Texts used; // entries 1.. of the used list
        int usedCount;
        int freeIpCount;
        Texts free;
    };
    const Units three = {
        {"10.77.0.2", "Vellacor 2"}, {"10.77.0.3", "Vellacor 3"}, {"10.77.0.4", "Vellacor 4"}};
    const Case cases[] = {
        {"instances use the first and the third", three, {"10.77.0.4", "10.77.0.2"}, 2, 3, {"10.77.0.3"}},
        {"no instance uses an address", three, {"10.77.0.2"}, 0, 3, {"10.77.0.2", "10.77.0.3", "10.77.0.4"}},
        {"only entries up to the used count count",
         three,
         {"10.77.0.9", "10.77.0.3"},
         1,
         3,
         {"10.77.0.2", "10.77.0.3", "10.77.0.4"}},
        {"exact text equality",
         {{"10.77.0.2", "A"}, {"10.77.0.20", "B"}},
         {"10.77.0.20 ", "10.77.0.2"},
         2,
         2,
         {"10.77.0.20"}},
        {"one unit, in use", {{"10.77.0.2", "Vellacor 2"}}, {"10.77.0.2"}, 1, 1, {}},
        {"one unit, free", {{"10.77.0.2", "Vellacor 2"}}, {}, 0, 1, {"10.77.0.2"}},
        {"no unit", {}, {"10.77.0.2"}, 1, 1, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        ProductDescription product;
        GlobalData data(product);
        // Fills entries 1 to 3, so a shorter sweep afterwards leaves old entries above its own
        // count.
        MasterDeviceChecker::StoreSweepLists(data, earlierSweep);
        for (std::size_t i = 0; i < c.used.size(); ++i)
            data.SetUsedIp(static_cast<int>(i) + 1, c.used[i]);
        // Limits how much of the used list counts: with 1, an address in entry 2 is still offered
        // as free.
        data.usedIpCount = c.usedCount;

        MasterDeviceChecker::StoreSweepLists(data, c.found);

        const int count = static_cast<int>(c.found.size());
        EXPECT_EQ(data.menuDeviceCount, count);
        EXPECT_EQ(data.freeIpCount, c.freeIpCount);
        EXPECT_EQ(data.freeIpListCount, static_cast<int>(c.free.size()));
        // The lists in GlobalData start at 1 while the vectors start at 0, hence the shift by one.
        for (int i = 1; i <= count; ++i)
        {
            const auto& unit = c.found[static_cast<std::size_t>(i - 1)];
            EXPECT_EQ(data.GetMenuDeviceIp(i), unit.ip);
            EXPECT_EQ(data.GetCheckerIp(i), unit.ip);
            EXPECT_EQ(data.GetFoundName(i), unit.name);
        }
        for (std::size_t f = 0; f < c.free.size(); ++f)
            EXPECT_EQ(data.GetFreeIp(static_cast<int>(f) + 1), c.free[f]);
        // Entries above the new counts keep the earlier sweep's; none is emptied.
        for (int i = count + 1; i <= 3; ++i)
        {
            EXPECT_EQ(data.GetMenuDeviceIp(i), earlierSweep[static_cast<std::size_t>(i - 1)].ip);
            EXPECT_EQ(data.GetFoundName(i), earlierSweep[static_cast<std::size_t>(i - 1)].name);
        }
    }
}
