// What a store says about URLs that name none, and about files that others wrote or damaged.
#include "store/DatabaseException.h"
#include "store/RetentionLedger.h"
#include "store/RetentionSimulation.h"
#include "support/Expectations.h"
#include "support/OrdinaryUser.h"
#include "support/ShrinkRun.h"
#include "support/StoreTest.h"
#include "support/StoredObjects.h"

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr char const kSqliteFile[] = "SqliteConnection.cpp";
constexpr std::size_t kPage = 4096;
constexpr DatabaseAccess kReadOnly{true, std::chrono::seconds(1)};

Uuid const kDevice = NumberedUuid(0xd1);
Uuid const kValue = NumberedUuid(0xc1);

class StoreErrors : public StoreTest
{
};
INSTANTIATE_TEST_SUITE_P(Engines, StoreErrors, EnginesOfThisBuild(), EngineName);

/// An SQLite file of which tests spoil what they like.
class SpoiltStore : public testing::Test
{
protected:
  std::string FilePath() const { return folder_.Path("store.db"); }
  std::string Url() const { return "sqlite:" + FilePath(); }
  std::string Run(std::string const& script) const { return SqliteFile(FilePath()).Run(script); }

  /// Enough for trees with inner pages, and closed, so that all of it is in the file.
  void Fill() const
  {
    DeviceDatabase database(Url());
    DeviceDatabase::Transaction transaction(database);
    for (unsigned int number = 1; number <= 40; ++number)
    {
      database.PutTrend(kDevice, MakeTrend(NumberedUuid(number), kValue, number % 2 == 0, number, number, 1));
      database.PutMeasurement(kDevice, MakeMeasurement(NumberedUuid(number), number));
    }
    TrendDataDO large = MakeTrend(NumberedUuid(41), kValue, false, 41, 41, 1);
    large.setData(NumberedBytes(20000, 41));
    database.PutTrend(kDevice, large);
    transaction.Commit();
  }

  /// Reads all there is. @return what is wrong; empty when nothing is noticed
  std::string Examine() const
  {
    try
    {
      DeviceDatabase database(Url());
      std::vector<std::string> const findings = database.CheckIntegrity();
      if (!findings.empty())
        return "integrity: " + findings.front();
      for (TrendSummary const& summary : database.ListTrends(kDevice))
        database.FindTrend(kDevice, summary.trend);
      for (MeasurementSummary const& summary : database.ListMeasurements(kDevice))
        database.FindMeasurement(kDevice, summary.measurement);
    }
    catch (DatabaseException const& exception)
    {
      return exception.what();
    }
    return "";
  }

  void ExpectOpenError(std::string const& message) const
  {
    ExpectThrow<DatabaseException>([&] { DeviceDatabase database(Url()); }, "open " + FilePath() + ": " + message,
                                   kSqliteFile);
  }

  /// The file of a store that was not committed yet, and the journal of an empty file, as a process leaves them that is
  /// killed while it makes a store.
  void FillAndCutOff() const
  {
    Fill();
    std::vector<unsigned char> journal{0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    // No records, a nonce of 7, no pages before; sectors and pages of 4096 bytes.
    journal.insert(journal.end(), {0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 16, 0});
    journal.resize(4096);
    WriteFile(FilePath() + "-journal", journal);
  }

  static std::string CountTrendsOf(std::string const& path)
  {
    return std::to_string(DeviceDatabase("sqlite:" + path, kReadOnly).ListTrends(kDevice).size());
  }
  std::string CountTrends() const { return CountTrendsOf(FilePath()); }
  std::string UnsettledError(std::string const& reason) const
  {
    return "open " + FilePath() + ": " + reason +
           ": a change has to be settled first, which needs permission to write the file and its folder";
  }

  FailingVfs& Disk() { return disk_; }
  std::string const& Folder() const { return path_; }

  /// A device with closed trends 2 and 8, of which 2 is listed by its value but cannot be found by its UUID: the index
  /// of the UUIDs has lost it.
  void FillWithDamagedIndex() const
  {
    {
      DeviceDatabase database(Url());
      database.PutDevice(kDevice, DeviceWithCleanup(ShrinkSettings{1000, 366, 1, 1, 1, 1}));
      for (unsigned int const number : {2U, 8U})
        database.PutTrend(kDevice, MakeTrend(NumberedUuid(number), kValue, true, number, number, 1));
    }
    Run("CREATE TABLE lax AS SELECT * FROM trend; DROP TABLE trend; ALTER TABLE lax RENAME TO trend;"
        "CREATE INDEX trend_by_value ON trend (device_uuid, value_uuid, last_time);"
        "CREATE INDEX trend_by_uuid ON trend (device_uuid, trend_uuid) WHERE first_time <> 2;"
        "PRAGMA writable_schema = ON;"
        "UPDATE sqlite_schema SET sql = 'CREATE INDEX trend_by_uuid ON trend (device_uuid, trend_uuid)' "
        "WHERE name = 'trend_by_uuid'");
  }

private:
  FailingVfs disk_;
  TemporaryDirectory folder_;
  std::string path_ = folder_.Path();
};

/// What `work` says or throws where permissions mean something.
std::string asOrdinaryUser(std::function<std::string()> const& work)
{
  OrdinaryUser const user;
  try
  {
    return work();
  }
  catch (std::exception const& exception)
  {
    return exception.what();
  }
}

/// Runs an operation that throws an E; a clone of it must say what it says.
template <class E>
void expectTrueClone(std::function<void()> const& operation)
{
  try
  {
    operation();
    FAIL() << "threw nothing";
  }
  catch (VelmoraException const& exception)
  {
    std::unique_ptr<VelmoraException> const clone(exception.clone());
    ExpectThrow<E>([&] { throw dynamic_cast<E const&>(*clone); }, exception.what(), exception.getFile());
    EXPECT_EQ(clone->getLine(), exception.getLine());
  }
}
} // namespace

TEST(DatabaseException, CloneSaysWhatItsOriginalSays)
{
  expectTrueClone<DatabaseException>([] { DeviceDatabase database("store.db"); });
}

TEST(NoStoreException, CloneSaysWhatItsOriginalSays)
{
  expectTrueClone<NoStoreException>([] { DeviceDatabase database("sqlite::memory:", kReadOnly); });
}

TEST(StoreUrl, UrlOfAnUnknownEngineIsRefused)
{
  auto const expectRefused = [](std::string const& url, std::string const& named)
  {
    ExpectThrow<DatabaseException>([&] { DeviceDatabase database(url); },
                                   "open " + named + ": a database is named sqlite:PATH or postgresql://...",
                                   "DatabaseUrl.cpp");
  };
  expectRefused("", "");
  expectRefused("sqlite:", "sqlite");
  expectRefused("SQLITE:store.db", "SQLITE");
  expectRefused("store.db", "store.db");
  expectRefused("postgresql:store", "postgresql");
  expectRefused("mysql://user:password@host/base", "mysql");
}

#ifndef QEN_POSTGRES
TEST(StoreUrl, PostgresqlIsMissingInThisBuild)
{
  for (std::string const scheme : {"postgresql", "postgres"})
    ExpectThrow<DatabaseException>([&] { DeviceDatabase database(scheme + "://user:password@host/base"); },
                                   "open " + scheme + ": this program was built without PostgreSQL", "DatabaseUrl.cpp");
}
#endif

TEST_P(StoreErrors, StoreOfANewerProgramIsRefused)
{
  Open();
  Run("UPDATE qen_store SET version = 2");
  ExpectThrow<DatabaseException>([&] { Open(); }, "read schema version: the store has version 2, this program knows 1",
                                 "StoreSchema.cpp");
}

TEST_P(StoreErrors, StoreWithoutVersionIsRefused)
{
  Open();
  Run("DELETE FROM qen_store");
  ExpectThrow<DatabaseException>([&] { Open(); }, "read schema version: there is none", "StoreSchema.cpp");
}

TEST_P(StoreErrors, VersionThatIsNoCountIsRefused)
{
  Open();
  Run("UPDATE qen_store SET version = -1");
  ExpectThrow<DatabaseException>([&] { Open(); }, "read schema version: column 0 holds a value of a wrong kind",
                                 "SqlConnection.cpp");
}

TEST_P(StoreErrors, VersionZeroWithTablesIsNoEmptyStore)
{
  Open().PutDevice(kDevice, MakeDevice("kept"));
  Run("UPDATE qen_store SET version = 0");
  ExpectThrow<DatabaseException>(
      [&] { Open(); },
      "create store: " + Say("the file holds tables of another program", "relation \"qen_store\" already exists"),
      Say(kSqliteFile, "PostgresConnection.cpp"));
  Run("UPDATE qen_store SET version = 1");
  EXPECT_EQ(Open().FindDevice(kDevice)->getDeviceDetails(), "kept");
}

TEST_P(StoreErrors, RowWithANumberThatIsNoneIsRefusedAndTheOthersAreRead)
{
  DeviceDatabase database = Open();
  database.PutTrend(kDevice, MakeTrend(NumberedUuid(1), kValue, false, 1, 1, 1));
  database.PutTrend(kDevice, MakeTrend(NumberedUuid(2), kValue, false, 2, 2, 2));
  Run(Say("PRAGMA ignore_check_constraints = ON;", "ALTER TABLE trend DROP CONSTRAINT trend_trend_id_check;") +
      "UPDATE trend SET trend_id = -1 WHERE first_time = 1");
  ExpectThrow<DatabaseException>([&] { database.FindTrend(kDevice, NumberedUuid(1)); },
                                 "find trend: column 1 holds a value of a wrong kind", "SqlConnection.cpp");
  ExpectSame(*database.FindTrend(kDevice, NumberedUuid(2)), MakeTrend(NumberedUuid(2), kValue, false, 2, 2, 2));
  EXPECT_EQ(database.ListTrends(kDevice).size(), 2u);
}

TEST_P(StoreErrors, CheckFindsNothingInASoundStore)
{
  DeviceDatabase database = Open();
  database.PutTrend(kDevice, MakeTrend(NumberedUuid(1), kValue, false, 1, 1, 1));
  EXPECT_EQ(database.CheckIntegrity(), std::vector<std::string>());
}

TEST_P(StoreErrors, SpaceOfDeletedObjectsIsReleased)
{
  DeviceDatabase database = Open();
  TrendDataDO large = MakeTrend(NumberedUuid(1), kValue, false, 1, 1, 1);
  large.setData(NumberedBytes(1 << 20, 1));
  database.PutTrend(kDevice, large);
  database.DeleteTrend(kDevice, NumberedUuid(1));
  database.ReleaseSpace();
  EXPECT_TRUE(database.ListTrends(kDevice).empty());
  if (!IsSqlite())
    return;
  EXPECT_LT(std::filesystem::file_size(FilePath()), 300000u);
  EXPECT_EQ(std::filesystem::file_size(FilePath() + "-wal"), 0u);
}

TEST_F(SpoiltStore, FileThatIsNoDatabaseIsRefusedAndKept)
{
  std::vector<unsigned char> const text(5000, 'x');
  WriteFile(FilePath(), text);
  ExpectOpenError("file is not a database");
  EXPECT_EQ(ReadFile(FilePath()), text);
}

TEST_F(SpoiltStore, EmptyFileBecomesAStore)
{
  WriteFile(FilePath(), {});
  DeviceDatabase(Url()).PutDevice(kDevice, MakeDevice("details"));
  EXPECT_EQ(DeviceDatabase(Url()).FindDevice(kDevice)->getDeviceDetails(), "details");
}

TEST_F(SpoiltStore, FileOfAnotherProgramIsRefusedAndKept)
{
  Run("CREATE TABLE foreign_table (number INTEGER); INSERT INTO foreign_table VALUES (7)");
  ExpectThrow<DatabaseException>([&] { DeviceDatabase database(Url()); },
                                 "create store: the file holds tables of another program", kSqliteFile);
  EXPECT_EQ(Run("SELECT number FROM foreign_table"), "7");
  EXPECT_EQ(Run("SELECT COUNT(*) FROM sqlite_schema"), "1");
}

TEST_F(SpoiltStore, FolderThatDoesNotExistIsAnError)
{
  std::string const path = Folder() + "/missing/store.db";
  ExpectThrow<DatabaseException>([&] { DeviceDatabase database("sqlite:" + path); },
                                 "open " + path + ": unable to open database file: No such file or directory",
                                 kSqliteFile);
}

TEST_F(SpoiltStore, FileThatWasCutIsNoticed)
{
  Fill();
  ASSERT_EQ(Examine(), "");
  std::vector<unsigned char> const whole = ReadFile(FilePath());
  ASSERT_GT(whole.size(), 20 * kPage);
  for (std::size_t const size :
       {std::size_t{50}, std::size_t{512}, kPage, 2 * kPage, whole.size() / 2, whole.size() - kPage, whole.size() - 1})
  {
    WriteFile(FilePath(), {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)});
    EXPECT_NE(Examine(), "") << size << " of " << whole.size() << " bytes";
  }
  WriteFile(FilePath(), {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)});
  EXPECT_NE(Examine().find("malformed"), std::string::npos) << Examine();
}

// Whole pages: bytes of a record alone are nothing that an engine could check. The library's checksums are there for
// those.
TEST_F(SpoiltStore, DamageToAnyPageIsNoticed)
{
  Fill();
  std::vector<unsigned char> const whole = ReadFile(FilePath());
  std::size_t const pages = whole.size() / kPage;
  std::size_t unnoticed = 0;
  for (std::size_t page = 0; page < pages; ++page)
  {
    std::vector<unsigned char> damaged = whole;
    std::fill_n(damaged.begin() + static_cast<std::ptrdiff_t>(page * kPage), kPage, 0xa5);
    WriteFile(FilePath(), damaged);
    unnoticed += Examine().empty();
  }
  EXPECT_GT(pages, 20u);
  EXPECT_EQ(unnoticed, 0u);
}

TEST_F(SpoiltStore, ValuesOfOtherTypesAreRefusedAndOtherRowsAreRead)
{
  Fill();
  // The tables of an attacker promise nothing about their columns.
  Run("CREATE TABLE lax AS SELECT * FROM trend; DROP TABLE trend; ALTER TABLE lax RENAME TO trend;"
      "UPDATE trend SET data = NULL WHERE first_time = 1;"
      "UPDATE trend SET data = 'text' WHERE first_time = 2;"
      "UPDATE trend SET details = 5 WHERE first_time = 3;"
      "UPDATE trend SET value_id = 'many' WHERE first_time = 4;"
      "UPDATE trend SET base_uuid = x'00' WHERE first_time = 5;"
      "UPDATE trend SET entry_count = 4294967296 WHERE first_time = 6;"
      "UPDATE trend SET last_time = 1.5 WHERE first_time = 7");
  DeviceDatabase database(Url());
  for (auto const& [number, column] : {std::pair{1u, 14}, {2u, 14}, {3u, 13}, {4u, 4}, {5u, 6}, {6u, 12}, {7u, 11}})
    ExpectThrow<DatabaseException>([&, trend = number] { database.FindTrend(kDevice, NumberedUuid(trend)); },
                                   "find trend: column " + std::to_string(column) + " holds a value of a wrong kind",
                                   "SqlConnection.cpp");
  ExpectSame(*database.FindTrend(kDevice, NumberedUuid(8)), MakeTrend(NumberedUuid(8), kValue, true, 8, 8, 1));
  EXPECT_EQ(database.ListMeasurements(kDevice).size(), 40u);
  EXPECT_EQ(database.CheckIntegrity(), std::vector<std::string>{"table trend takes values of any kind"});
  ExpectThrow<DatabaseException>([&] { database.ListTrends(kDevice); },
                                 "list trends: column 5 holds a value of a wrong kind", "SqlConnection.cpp");
}

TEST_F(SpoiltStore, TrendThatIsListedButCannotBeFoundStopsItsValue)
{
  FillWithDamagedIndex();
  DeviceDatabase database(Url());
  ASSERT_EQ(database.ListTrends(kDevice, {kValue, true, {}, 10}).size(), 2u);
  ASSERT_FALSE(database.FindTrend(kDevice, NumberedUuid(2)));
  RetentionSettings settings;
  settings.now = 100 * kDay;
  RetentionResult const result = RetentionRun(database, settings).ThinValue(kDevice, kValue);
  EXPECT_EQ(result.error, "Trend " + NumberedUuid(2).ToString() + " is not there any more!");
  EXPECT_EQ(database.ListTrends(kDevice, {kValue, true, {}, 10}).size(), 2u);
  EXPECT_FALSE(RetentionLedger(database, kDevice, kValue).Look()->anchor);
}

TEST_F(SpoiltStore, TrendThatIsListedButCannotBeFoundIsNotSimulated)
{
  FillWithDamagedIndex();
  DeviceDatabase database(Url());
  ExpectThrow<DatabaseException>([&] { RetentionSimulation(database, kDevice, kValue); },
                                 "copy trends: " + NumberedUuid(2).ToString() + " was replaced meanwhile",
                                 "RetentionSimulation.cpp");
}

TEST_F(SpoiltStore, LedgerThatATriggerKeepsAwayCannotBeTaken)
{
  Fill();
  Run("CREATE TRIGGER evil BEFORE INSERT ON retention BEGIN SELECT RAISE(IGNORE); END");
  DeviceDatabase database(Url());
  ExpectThrow<DatabaseException>([&] { RetentionLedger(database, kDevice, NumberedUuid(0xc9)).Take(); },
                                 "read ledger: there is none", "RetentionLedger.cpp");
}

TEST_F(SpoiltStore, NobodyPutsInWhatWouldMakeARowUnreadable)
{
  Fill();
  for (char const* const hostile :
       {"data = 'text'", "data = NULL", "details = 5", "value_id = -1", "entry_count = 4294967296", "closed = 2",
        "trend_flag = -1", "base_uuid = x'00'", "trend_uuid = 'text of 16 bytes'", "last_time = 'z'"})
  {
    SCOPED_TRACE(hostile);
    EXPECT_ANY_THROW(Run(std::string("UPDATE trend SET ") + hostile + " WHERE first_time = 1"));
  }
  for (char const* const hostile :
       {"INSERT INTO device VALUES (x'01', x'')", "INSERT INTO bookmark VALUES (zeroblob(16), zeroblob(16), 'abc')",
        "UPDATE measurement SET time_stamp = 'a'", "UPDATE retention SET hour_until = 'x'",
        "UPDATE retention SET day_count = -1"})
  {
    SCOPED_TRACE(hostile);
    EXPECT_ANY_THROW(Run(hostile));
  }
}

TEST_F(SpoiltStore, ValuesThatWereForcedInAreFound)
{
  Fill();
  EXPECT_EQ(DeviceDatabase(Url()).CheckIntegrity(), std::vector<std::string>());
  Run("PRAGMA ignore_check_constraints = ON; UPDATE trend SET closed = 2 WHERE first_time = 1");
  EXPECT_EQ(DeviceDatabase(Url()).CheckIntegrity(), std::vector<std::string>{"CHECK constraint failed in trend"});
}

TEST_F(SpoiltStore, RowsWithoutTheirDeviceAreFound)
{
  Fill();
  Run("DELETE FROM device");
  EXPECT_EQ(DeviceDatabase(Url()).CheckIntegrity(),
            std::vector<std::string>{"rows of device " + kDevice.ToString() + ", which is not there"});
}

TEST_F(SpoiltStore, TriggersOfAnAttackerCannotCallDangerousFunctions)
{
  Fill();
  Run("CREATE TRIGGER evil AFTER INSERT ON trend BEGIN SELECT writefile('" + Folder() + "/evil', 'x'); END");
  EXPECT_THROW(DeviceDatabase(Url()).PutTrend(kDevice, MakeTrend(NumberedUuid(99), kValue, false, 1, 1, 1)),
               DatabaseException);
  EXPECT_FALSE(std::filesystem::exists(Folder() + "/evil"));
}

TEST_F(SpoiltStore, FileThatMayNotBeWrittenIsAnError)
{
  Fill();
  chmod(Folder().c_str(), 0777);
  chmod(FilePath().c_str(), 0444);
  EXPECT_EQ(asOrdinaryUser(
                [&]
                {
                  DeviceDatabase database(Url());
                  database.PutDevice(kDevice, MakeDevice("written"));
                  return std::string("written");
                }),
            "put device: attempt to write a readonly database");
  EXPECT_EQ(asOrdinaryUser(
                [&]
                {
                  DeviceDatabase database(Url(), {true, std::chrono::seconds(1)});
                  return std::to_string(database.ListTrends(kDevice).size());
                }),
            "41");
}

TEST_F(SpoiltStore, FileOnAMediumThatIsOnlyReadIsReadAndNotWritten)
{
  Fill();
  chmod(Folder().c_str(), 0555);
  chmod(FilePath().c_str(), 0444);
  EXPECT_EQ(asOrdinaryUser([&] { return CountTrends(); }), "41");
  EXPECT_EQ(asOrdinaryUser(
                [&]
                {
                  DeviceDatabase database(Url());
                  return std::string("opened");
                }),
            "open " + FilePath() + ": attempt to write a readonly database");
  chmod(Folder().c_str(), 0755);
  EXPECT_EQ(DeviceDatabase(Url()).ListTrends(kDevice).size(), 41u);
}

TEST_F(SpoiltStore, NameOfAFileOnAMediumThatIsOnlyReadMayHoldAnyCharacter)
{
  Fill();
  std::string const other = Folder() + "/a?b%20#c=\xc3\xa4.db";
  std::filesystem::rename(FilePath(), other);
  chmod(Folder().c_str(), 0555);
  chmod(other.c_str(), 0444);
  EXPECT_EQ(asOrdinaryUser([&] { return CountTrendsOf(other); }), "41");
  chmod(Folder().c_str(), 0755);
}

TEST_F(SpoiltStore, FileThatChangesWhileItIsReadWithoutLocksIsAnError)
{
  Fill();
  chmod(Folder().c_str(), 0555);
  chmod(FilePath().c_str(), 0444);
  // Open for writing since before: to others it still is on a medium that is only read.
  int const file = open(FilePath().c_str(), O_WRONLY);
  ASSERT_GE(file, 0);
  EXPECT_EQ(asOrdinaryUser(
                [&]
                {
                  DeviceDatabase database(Url(), kReadOnly);
                  database.ListTrends(kDevice);
                  usleep(50000);
                  if (pwrite(file, "SQLite", 6, 0) != 6)
                    return std::string("cannot write");
                  return std::to_string(database.ListTrends(kDevice).size());
                }),
            "list trends: the file was changed while it was read without locks");
  close(file);
  chmod(Folder().c_str(), 0755);
}

TEST_F(SpoiltStore, LogOnAMediumThatIsOnlyReadHasToBeSettledFirst)
{
  Fill();
  WriteFile(FilePath() + "-wal", std::vector<unsigned char>(5000, 0xa5));
  chmod(Folder().c_str(), 0555);
  for (std::string const& path : {FilePath(), FilePath() + "-wal"})
    chmod(path.c_str(), 0444);
  EXPECT_EQ(asOrdinaryUser([&] { return CountTrends(); }), UnsettledError("unable to open database file"));
  chmod(Folder().c_str(), 0755);
}

TEST_F(SpoiltStore, CreationThatWasCutOffIsRolledBackByWhoeverReads)
{
  FillAndCutOff();
  ExpectThrow<NoStoreException>([&] { DeviceDatabase(Url(), kReadOnly); }, "find store: there is none",
                                "DeviceDatabase.cpp");
  EXPECT_EQ(std::filesystem::file_size(FilePath()), 0u);
  EXPECT_FALSE(std::filesystem::exists(FilePath() + "-journal"));
}

TEST_F(SpoiltStore, CreationThatWasCutOffNeedsPermissionToRollItBack)
{
  FillAndCutOff();
  chmod(Folder().c_str(), 0555);
  chmod(FilePath().c_str(), 0444);
  chmod((FilePath() + "-journal").c_str(), 0444);
  EXPECT_EQ(asOrdinaryUser([&] { return CountTrends(); }), UnsettledError("attempt to write a readonly database"));
  EXPECT_TRUE(std::filesystem::exists(FilePath() + "-journal"));
  chmod(Folder().c_str(), 0755);
}

TEST_F(SpoiltStore, FullDiskIsNamedWhereTheEngineOnlyCallsItAnError)
{
  Fill();
  // Names still find room, as on many disks, but not the index of the log.
  Disk().Fail(2, FailingVfs::Fault::full, true);
  ExpectThrow<DatabaseException>([&] { DeviceDatabase(Url(), kReadOnly); },
                                 "open " + FilePath() + ": disk I/O error: No space left on device", kSqliteFile);
  Disk().FailNothing();
  EXPECT_EQ(CountTrends(), "41");
}

TEST_F(SpoiltStore, NoFileIsMadeInAFolderThatMayNotBeWritten)
{
  chmod(Folder().c_str(), 0555);
  EXPECT_EQ(asOrdinaryUser(
                [&]
                {
                  DeviceDatabase database(Url());
                  return std::string("made");
                }),
            "open " + FilePath() + ": unable to open database file: Permission denied");
  chmod(Folder().c_str(), 0755);
}
