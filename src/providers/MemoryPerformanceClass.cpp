/*
 * Provides a WQL performance class with one object, whose properties come from a memory reader and
 * a paging reader built on a given root. Properties() gives each property's name and CIM type, in
 * the same order as the Prop enumerators. MemoryPerformance::value maps an enumerator to a reader
 * field and gives null for the rest. Each enumeration builds a new MemoryPerformance, so memory
 * status and paging counters are read at most once per enumeration, only when a property first
 * needs them. A failed read is logged under the class name, and its properties come out null.
 */
#include "core/Logging.h"
#include "platform/MemoryInfo.h"
#include "platform/PagingCounters.h"
#include "providers/LinuxClassParts.h"

#include <optional>

namespace {

const QString ClassName = QStringLiteral("Win32_PerfRawData_PerfOS_Memory");

// The properties of the class: raw figures, the "Persec" ones cumulative counts. The pools,
// page lists and standby caches of the other system have no Linux counterpart: null.
enum Prop {
    // value() switches on these enumerators, so each must keep the position of its property in
    // Properties(). A property added to one must be added at the same place in the other.
    pAvailableBytes, pAvailableKBytes, pAvailableMBytes, pCacheBytes, pCacheBytesPeak, pCacheFaultsPersec, pCaption,
    pCommitLimit, pCommittedBytes, pDemandZeroFaultsPersec, pDescription, pFreeAndZeroPageListBytes,
    pFreeSystemPageTableEntries, pFrequency_Object, pFrequency_PerfTime, pFrequency_Sys100NS,
    pModifiedPageListBytes, pName, pPageFaultsPersec, pPageReadsPersec, pPagesInputPersec, pPagesOutputPersec,
    pPagesPersec, pPageWritesPersec, pPercentCommittedBytesInUse, pPercentCommittedBytesInUse_Base,
    pPoolNonpagedAllocs, pPoolNonpagedBytes, pPoolPagedAllocs, pPoolPagedBytes, pPoolPagedResidentBytes,
    pStandbyCacheCoreBytes, pStandbyCacheNormalPriorityBytes, pStandbyCacheReserveBytes,
    pSystemCacheResidentBytes, pSystemCodeResidentBytes, pSystemCodeTotalBytes, pSystemDriverResidentBytes,
    pSystemDriverTotalBytes, pTimestamp_Object, pTimestamp_PerfTime, pTimestamp_Sys100NS,
    pTransitionFaultsPersec, pTransitionPagesRePurposedPersec, pWriteCopiesPersec,
};

const QList<WqlProperty> &Properties()
{
    using namespace CimType;
    // Built once on first call and returned by reference. properties() returns a copy of it.
    static const QList<WqlProperty> props = {
        {QStringLiteral("AvailableBytes"), UInt64},
        {QStringLiteral("AvailableKBytes"), UInt64},
        {QStringLiteral("AvailableMBytes"), UInt64},
        {QStringLiteral("CacheBytes"), UInt64},
        {QStringLiteral("CacheBytesPeak"), UInt64},
        {QStringLiteral("CacheFaultsPersec"), UInt32},
        {QStringLiteral("Caption"), String},
        {QStringLiteral("CommitLimit"), UInt64},
        {QStringLiteral("CommittedBytes"), UInt64},
        {QStringLiteral("DemandZeroFaultsPersec"), UInt32},
        {QStringLiteral("Description"), String},
        {QStringLiteral("FreeAndZeroPageListBytes"), UInt64},
        {QStringLiteral("FreeSystemPageTableEntries"), UInt32},
        {QStringLiteral("Frequency_Object"), UInt64},
        {QStringLiteral("Frequency_PerfTime"), UInt64},
        {QStringLiteral("Frequency_Sys100NS"), UInt64},
        {QStringLiteral("ModifiedPageListBytes"), UInt64},
        {QStringLiteral("Name"), String},
        {QStringLiteral("PageFaultsPersec"), UInt32},
        {QStringLiteral("PageReadsPersec"), UInt32},
        {QStringLiteral("PagesInputPersec"), UInt32},
        {QStringLiteral("PagesOutputPersec"), UInt32},
        {QStringLiteral("PagesPersec"), UInt32},
        {QStringLiteral("PageWritesPersec"), UInt32},
        {QStringLiteral("PercentCommittedBytesInUse"), UInt32},
        {QStringLiteral("PercentCommittedBytesInUse_Base"), UInt32},
        {QStringLiteral("PoolNonpagedAllocs"), UInt32},
        {QStringLiteral("PoolNonpagedBytes"), UInt64},
        {QStringLiteral("PoolPagedAllocs"), UInt32},
        {QStringLiteral("PoolPagedBytes"), UInt64},
        {QStringLiteral("PoolPagedResidentBytes"), UInt64},
        {QStringLiteral("StandbyCacheCoreBytes"), UInt64},
        {QStringLiteral("StandbyCacheNormalPriorityBytes"), UInt64},
        {QStringLiteral("StandbyCacheReserveBytes"), UInt64},
        {QStringLiteral("SystemCacheResidentBytes"), UInt64},
        {QStringLiteral("SystemCodeResidentBytes"), UInt64},
        {QStringLiteral("SystemCodeTotalBytes"), UInt64},
        {QStringLiteral("SystemDriverResidentBytes"), UInt64},
        {QStringLiteral("SystemDriverTotalBytes"), UInt64},
        {QStringLiteral("Timestamp_Object"), UInt64},
        {QStringLiteral("Timestamp_PerfTime"), UInt64},
        {QStringLiteral("Timestamp_Sys100NS"), UInt64},
        {QStringLiteral("TransitionFaultsPersec"), UInt32},
        {QStringLiteral("TransitionPagesRePurposedPersec"), UInt32},
        {QStringLiteral("WriteCopiesPersec"), UInt32},
    };
    return props;
}

// The one object of the class. The memory status and the paging counters are each read when
// a property first needs them.
class MemoryPerformance : public WqlObject
{
public:
    MemoryPerformance(const TMemoryReader &memory, const TPagingReader &paging) : m_memory(memory), m_paging(paging) {}

    Variant value(int property) const override
    {
        switch (property) {
        case pAvailableBytes:
            // Each call goes through Status(), which reads only the first time; the later calls
            // return the cached pointer.
            return Status() ? Variant(Status()->AvailPhys) : Variant::null();
        case pAvailableKBytes:
            // Integer division rounds down: 1,536 bytes gives 1 KB and 3,145,727 bytes gives 2 MB.
            return Status() ? Variant(Status()->AvailPhys / 1024) : Variant::null();
        case pAvailableMBytes:
            return Status() ? Variant(Status()->AvailPhys / (1024 * 1024)) : Variant::null();
        case pCacheBytes:
            return Status() ? Variant(Status()->Cache) : Variant::null();
        case pCommitLimit:
            // The commit limit is taken from the page-file total of the status.
            return Status() ? Variant(Status()->TotalPageFile) : Variant::null();
        case pCommittedBytes:
            return Status() ? Variant(Status()->Committed) : Variant::null();
        // The counters are declared uint32: they are given modulo 2^32, as the reader keeps
        // them, so that differences across a wrap still come out right.
        case pPageFaultsPersec:
            return Paging() ? CimUInt32Counter(Paging()->PageFaults) : Variant::null();
        case pPagesPersec:
            return Paging() ? CimUInt32Counter(Paging()->Pages) : Variant::null();
        case pPagesInputPersec:
            return Paging() ? CimUInt32Counter(Paging()->PagesInput) : Variant::null();
        case pPagesOutputPersec:
            return Paging() ? CimUInt32Counter(Paging()->PagesOutput) : Variant::null();
        default:
            // Every property without a Linux source, including Caption, Name and the timestamps
            // and frequencies, comes out null.
            return Variant::null();
        }
    }

private:
    // A failure is remembered as well: m_statusRead stays true, so the error is logged once per
    // object and later properties give null without a second read.
    const TMemoryStatus *Status() const
    {
        if (!m_statusRead) {
            m_statusRead = true;
            TMemoryStatus status;
            QString error;
            if (m_memory.Read(status, &error))
                m_status = status;
            else
                WriteLog(ClassName, error, logError);
        }
        return m_status ? &*m_status : nullptr;
    }

    // Works like Status(), caching the paging counters or their failure for the life of the
    // object.
    const TPagingCounters *Paging() const
    {
        if (!m_pagingRead) {
            m_pagingRead = true;
            TPagingCounters counters;
            QString error;
            if (m_paging.Read(counters, &error))
                m_counters = counters;
            else
                WriteLog(ClassName, error, logError);
        }
        return m_counters ? &*m_counters : nullptr;
    }

    // References to the readers owned by MemoryPerformanceClass. The object is a local inside
    // enumerate, so it never outlives them.
    const TMemoryReader &m_memory;
    const TPagingReader &m_paging;
    // Mutable because the lazy reads happen inside the const value().
    mutable std::optional<TMemoryStatus> m_status;
    mutable std::optional<TPagingCounters> m_counters;
    mutable bool m_statusRead = false;
    mutable bool m_pagingRead = false;
};

class MemoryPerformanceClass : public WqlClass
{
public:
    explicit MemoryPerformanceClass(const QString &root) : m_memory(root), m_paging(root) {}

    QString name() const override { return ClassName; }
    QList<WqlProperty> properties() const override { return Properties(); }

    // The requested property list is not used. The single object is visited once, and it reads
    // only what visit asks for.
    void enumerate(const QList<int> &, const WqlVisit &visit) const override
    {
        const MemoryPerformance object(m_memory, m_paging);
        visit(object);
    }

private:
    // Built once from the root and kept for the life of the class, so every enumeration reads
    // through the same readers.
    const TMemoryReader m_memory;
    const TPagingReader m_paging;
};

} // namespace

std::shared_ptr<const WqlClass> MakeMemoryPerformanceClass(const QString &root)
{
    return std::make_shared<MemoryPerformanceClass>(root);
}
