// What only PostgreSQL does: sessions that end, schemas, settings, and passwords in URLs.
#include "store/PostgresConnection.h"
#include "store/DatabaseException.h"
#include "store/DatabaseUrl.h"
#include "store/DeviceDatabase.h"
#include "store/StoreSchema.h"
#include "support/Expectations.h"
#include "support/PostgresServer.h"
#include "support/StoredObjects.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace
{
constexpr char const kFile[] = "PostgresConnection.cpp";

class PostgresSessions : public testing::Test
{
protected:
  PostgresSessions() : url_(server_.Url(server_.FreshSchema())) {}

  static std::string Value(SqlConnection& connection, std::string const& expression)
  {
    SqlText const statement{"read value", "SELECT convert_to(CAST(" + expression + " AS TEXT), 'UTF8')"};
    auto const rows = connection.Query(statement, {});
    return rows->Next() ? rows->Text(0) : "none";
  }
  static std::string Setting(SqlConnection& connection, std::string const& name)
  {
    return Value(connection, "current_setting('" + name + "')");
  }
  /// Ends a session from outside, as an administrator does.
  void Terminate(std::string const& session)
  {
    PostgresServer::Run(server_.Url("public"), "SELECT pg_terminate_backend(" + session + ", 10000)");
  }

  PostgresServer& server_ = PostgresServer::Instance();
  std::string url_;
};

/// A process that does nothing for as long as the object lives.
class StoppedProcess
{
public:
  explicit StoppedProcess(std::string const& process) : process_(std::stoi(process)) { kill(process_, SIGSTOP); }
  StoppedProcess(StoppedProcess const&) = delete;
  StoppedProcess& operator=(StoppedProcess const&) = delete;
  ~StoppedProcess() { kill(process_, SIGCONT); }

private:
  pid_t process_;
};

/// Shorter than a second and what a server takes to refuse a lock nothing may be.
constexpr DatabaseAccess kHasty{false, std::chrono::milliseconds(0), std::chrono::milliseconds(0)};

class Elapsed
{
public:
  double Seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

/// What opening says must be a single line and hold no piece of the password.
void expectClosedMouthed(std::string const& url, std::string const& secret)
{
  try
  {
    DatabaseUrl::Connect(url, {false, std::chrono::milliseconds(100)});
  }
  catch (DatabaseException const& exception)
  {
    std::string const message = exception.what();
    EXPECT_EQ(message.rfind("open postgresql: ", 0), 0u) << message;
    EXPECT_EQ(message.find(secret), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_GT(message.size(), std::string("open postgresql: ").size());
    EXPECT_EQ(exception.getFile(), kFile);
    return;
  }
  ADD_FAILURE() << url << " opened";
}
} // namespace

TEST_F(PostgresSessions, SessionThatEndedIsOpenedAnewByTheNextCall)
{
  DeviceDatabase database(url_);
  database.PutDevice(NumberedUuid(1), MakeDevice("before"));
  EXPECT_TRUE(database.FindDevice(NumberedUuid(1)));
  server_.Restart();
  // The same statements again: in the new session they are not prepared yet.
  ASSERT_TRUE(database.FindDevice(NumberedUuid(1)));
  EXPECT_EQ(database.FindDevice(NumberedUuid(1))->getDeviceDetails(), "before");
  server_.Restart();
  database.PutDevice(NumberedUuid(1), MakeDevice("after"));
  EXPECT_EQ(database.FindDevice(NumberedUuid(1))->getDeviceDetails(), "after");
}

TEST_F(PostgresSessions, SettingsAreMadeAgainInANewSession)
{
  PostgresConnection connection(url_, {true, std::chrono::milliseconds(1234)});
  Terminate(Value(connection, "pg_backend_pid()"));
  EXPECT_EQ(Setting(connection, "lock_timeout"), "1234ms");
  EXPECT_EQ(Setting(connection, "default_transaction_read_only"), "on");
}

TEST_F(PostgresSessions, TransactionWhoseSessionEndedFailsAsAWhole)
{
  PostgresConnection connection(url_, {});
  connection.RunScript("make table", "CREATE TABLE probe (number BIGINT)");
  std::string const session = Value(connection, "pg_backend_pid()");
  connection.Begin();
  connection.RunScript("put", "INSERT INTO probe VALUES (1)");
  Terminate(session);
  EXPECT_THROW(connection.RunScript("put", "INSERT INTO probe VALUES (2)"), DatabaseException);
  // Nothing may run in a session of its own now, as if it were a part of the transaction.
  EXPECT_THROW(connection.RunScript("put", "INSERT INTO probe VALUES (3)"), DatabaseException);
  EXPECT_THROW(connection.Commit(), DatabaseException);
  connection.Rollback();
  EXPECT_EQ(Value(connection, "(SELECT COUNT(*) FROM probe)"), "0");
}

TEST_F(PostgresSessions, StoppedServerIsAnErrorUntilItIsThereAgain)
{
  DeviceDatabase database(url_, {false, std::chrono::milliseconds(100)});
  server_.Stop(SIGINT);
  EXPECT_THROW(database.ListDevices(), DatabaseException);
  EXPECT_THROW(database.PutDevice(NumberedUuid(1), MakeDevice("")), DatabaseException);
  server_.Restart();
  database.PutDevice(NumberedUuid(1), MakeDevice(""));
  EXPECT_EQ(database.ListDevices().size(), 1u);
}

TEST_F(PostgresSessions, ServerThatFallsSilentIsGivenUpAndOpenedAnewAfterwards)
{
  PostgresConnection connection(url_, kHasty);
  std::string const session = Value(connection, "pg_backend_pid()");
  {
    StoppedProcess const stopped(session);
    Elapsed const elapsed;
    ExpectThrow<DatabaseException>([&] { Value(connection, "pg_backend_pid()"); },
                                   "read value: the server did not answer in time", kFile);
    EXPECT_GE(elapsed.Seconds(), 1);
    // Another session answers, while the silent one is still there.
    EXPECT_NE(Value(connection, "pg_backend_pid()"), session);
  }
}

TEST_F(PostgresSessions, TransactionOfASilentServerFailsAsAWholeAndWaitsOnce)
{
  std::string const makeTable = "CREATE TABLE probe (number BIGINT)";
  static SqlText const insert{"put", "INSERT INTO probe VALUES (1)"};
  std::unique_ptr<StoppedProcess> stopped;
  std::optional<Elapsed> elapsed;
  {
    PostgresConnection connection(url_, kHasty);
    connection.RunScript("make table", makeTable);
    std::string const session = Value(connection, "pg_backend_pid()");
    connection.Begin();
    connection.Execute(insert, {});
    stopped = std::make_unique<StoppedProcess>(session);
    elapsed.emplace();
    ExpectThrow<DatabaseException>([&] { connection.Execute(insert, {}); }, "put: the server did not answer in time",
                                   kFile);
    ExpectThrow<DatabaseException>([&] { connection.RunScript("put", insert.text); },
                                   "put: the server did not answer in time", kFile);
    ExpectThrow<DatabaseException>([&] { connection.Commit(); }, "commit: the server did not answer in time", kFile);
    connection.Rollback();
  }
  EXPECT_LT(elapsed->Seconds(), 1.9);
  stopped.reset();
  PostgresConnection other(url_, {});
  EXPECT_EQ(Value(other, "(SELECT COUNT(*) FROM probe)"), "0");
}

TEST_F(PostgresSessions, RollbackToASilentServerWaitsOnceAndSaysNothing)
{
  PostgresConnection connection(url_, kHasty);
  std::string const session = Value(connection, "pg_backend_pid()");
  connection.Begin();
  StoppedProcess const stopped(session);
  Elapsed const elapsed;
  connection.Rollback();
  EXPECT_LT(elapsed.Seconds(), 1.9);
  EXPECT_NE(Value(connection, "pg_backend_pid()"), session);
}

TEST_F(PostgresSessions, ServerThatTakesNothingIsGivenUp)
{
  PostgresConnection connection(url_, kHasty);
  static SqlText const statement{"measure", "SELECT LENGTH($1)"};
  std::string const large(8 << 20, 'x');
  SqlParameter const parameters[] = {large};
  connection.Query(statement, parameters);
  StoppedProcess const stopped(Value(connection, "pg_backend_pid()"));
  ExpectThrow<DatabaseException>([&] { connection.Query(statement, parameters); },
                                 "measure: the server did not answer in time", kFile);
}

TEST_F(PostgresSessions, ScriptsAndChecksTakeAnyTimeAndOtherAnswersOnlyTheirLimit)
{
  PostgresConnection connection(url_, kHasty);
  EXPECT_NO_THROW(connection.RunScript("sleep", "SELECT pg_sleep(1.5)"));
  EXPECT_NO_THROW(connection.Query({"sleep", "SELECT pg_sleep(1.5)", true}, {}));
  static SqlText const statement{"sleep", "SELECT pg_sleep(1.4)"};
  ExpectThrow<DatabaseException>([&] { connection.Query(statement, {}); }, "sleep: the server did not answer in time",
                                 kFile);
  PostgresConnection patient(url_, {false, std::chrono::milliseconds(0), std::chrono::milliseconds(20000)});
  EXPECT_NO_THROW(patient.Query(statement, {}));
}

TEST_F(PostgresSessions, CommitOfAFailedTransactionIsAnError)
{
  PostgresConnection connection(url_, {});
  connection.RunScript("make table", "CREATE TABLE probe (number BIGINT)");
  connection.Begin();
  connection.RunScript("put", "INSERT INTO probe VALUES (1)");
  ExpectThrow<DatabaseException>([&] { connection.RunScript("fail", "SELECT 1 / 0"); }, "fail: division by zero",
                                 kFile);
  ExpectThrow<DatabaseException>([&] { connection.Commit(); }, "commit: a part of the transaction has failed", kFile);
  connection.Rollback();
  EXPECT_EQ(Value(connection, "(SELECT COUNT(*) FROM probe)"), "0");
}

TEST_F(PostgresSessions, TransactionThatCannotBeCommittedIsOver)
{
  DeviceDatabase database(url_);
  PostgresServer::Run(url_, "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                            "'BEGIN RAISE EXCEPTION ''not this one''; END'; "
                            "CREATE CONSTRAINT TRIGGER refusal AFTER INSERT ON device "
                            "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION refuse()");
  ExpectThrow<DatabaseException>([&] { database.PutDevice(NumberedUuid(1), MakeDevice("")); }, "commit: not this one",
                                 kFile);
  // Within a transaction a session that ended would not be opened anew.
  server_.Restart();
  EXPECT_TRUE(database.ListDevices().empty());
}

TEST_F(PostgresSessions, PatienceIsTheLockTimeout)
{
  auto const lockTimeout = [&](long long milliseconds)
  {
    PostgresConnection connection(url_, {false, std::chrono::milliseconds(milliseconds)});
    return Setting(connection, "lock_timeout");
  };
  EXPECT_EQ(lockTimeout(1234), "1234ms");
  // 0 would wait for ever.
  EXPECT_EQ(lockTimeout(0), "1ms");
  EXPECT_EQ(lockTimeout(-5), "1ms");
  EXPECT_EQ(lockTimeout(1LL << 40), "2147483647ms");
}

TEST_F(PostgresSessions, TransactionsReadWhatIsCommittedWhateverTheServerPrefers)
{
  PostgresConnection connection(url_ + "%20-cdefault_transaction_isolation%3Dserializable", {});
  EXPECT_EQ(Setting(connection, "transaction_isolation"), "read committed");
  connection.Begin();
  EXPECT_EQ(Setting(connection, "transaction_isolation"), "read committed");
}

TEST_F(PostgresSessions, OutputSettingsChangeNothing)
{
  DeviceDatabase database(url_ + "%20-cbytea_output%3Descape%20-cDateStyle%3DGerman%20-cextra_float_digits%3D-15");
  database.PutTrend(NumberedUuid(1), MakeTrend(NumberedUuid(2), NumberedUuid(3), true, -1, 1, 7));
  ExpectSame(*database.FindTrend(NumberedUuid(1), NumberedUuid(2)),
             MakeTrend(NumberedUuid(2), NumberedUuid(3), true, -1, 1, 7));
  database.PutCharacteristicValue(NumberedUuid(1), NumberedUuid(3), 0.1, AtTime(1));
  EXPECT_EQ(database.ListCharacteristicValues(NumberedUuid(1), NumberedUuid(3)).at(0).value, 0.1);
}

TEST_F(PostgresSessions, IntegersOfEveryWidthAreRead)
{
  PostgresConnection connection(url_, {});
  static SqlText const statement{"read integers", "SELECT CAST(-32768 AS SMALLINT), CAST(-2147483648 AS INTEGER), "
                                                  "CAST(-9223372036854775808 AS BIGINT), CAST(32767 AS SMALLINT)"};
  auto const rows = connection.Query(statement, {});
  ASSERT_TRUE(rows->Next());
  EXPECT_EQ(rows->Integer(0), -32768);
  EXPECT_EQ(rows->Integer(1), -2147483648LL);
  EXPECT_EQ(rows->Integer(2), std::numeric_limits<long long>::min());
  EXPECT_EQ(rows->Integer(3), 32767);
}

TEST_F(PostgresSessions, MoreThanAServerTakesIsRefusedBeforeItIsSent)
{
  constexpr std::size_t kGigabyte = 1u << 30;
  void* const room = mmap(nullptr, kGigabyte, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(room, MAP_FAILED);
  PostgresConnection connection(url_, {});
  static SqlText const statement{"measure", "SELECT LENGTH($1)"};
  SqlParameter const parameters[] = {std::span(static_cast<unsigned char const*>(room), kGigabyte)};
  ExpectThrow<DatabaseException>([&] { connection.Query(statement, parameters); },
                                 "measure: more than a server takes at once", kFile);
  munmap(room, kGigabyte);
  std::string const text = "1234";
  SqlParameter const few[] = {text};
  auto const rows = connection.Query(statement, few);
  ASSERT_TRUE(rows->Next());
  EXPECT_EQ(rows->Integer(0), 4);
}

TEST_F(PostgresSessions, NoticesAreSilent)
{
  testing::internal::CaptureStderr();
  {
    PostgresConnection connection(url_, {});
    connection.RunScript("warn", "DO $$ BEGIN RAISE WARNING 'noise'; END $$");
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(PostgresSessions, StoresOfTwoSchemasAreTwo)
{
  std::string const otherUrl = server_.Url(server_.FreshSchema());
  DeviceDatabase one(url_);
  DeviceDatabase other(otherUrl);
  one.PutDevice(NumberedUuid(1), MakeDevice("one"));
  EXPECT_TRUE(other.ListDevices().empty());
  EXPECT_EQ(PostgresServer::Run(url_, "SELECT COUNT(*) FROM device"), "1");
  EXPECT_EQ(PostgresServer::Run(otherUrl, "SELECT COUNT(*) FROM device"), "0");
}

TEST_F(PostgresSessions, StoreIsMadeInTheFirstSchemaAlthoughTheSecondHasOne)
{
  std::string const second = server_.FreshSchema();
  DeviceDatabase(server_.Url(second)).PutDevice(NumberedUuid(1), MakeDevice("second"));
  std::string const first = server_.FreshSchema();
  DeviceDatabase database(server_.Url(first + "%2C" + second));
  EXPECT_TRUE(database.ListDevices().empty());
  EXPECT_EQ(PostgresServer::Run(server_.Url(first), "SELECT version FROM qen_store"), "1");
}

TEST_F(PostgresSessions, SchemaThatDoesNotExistIsAnError)
{
  ExpectThrow<DatabaseException>([&] { DeviceDatabase database(server_.Url("nowhere")); },
                                 "create store: no schema has been selected to create in", kFile);
}

TEST_F(PostgresSessions, TableOfAnotherProgramWithOurNameIsLeftAlone)
{
  PostgresServer::Run(url_, "CREATE TABLE measurement (number BIGINT)");
  ExpectThrow<DatabaseException>([&] { DeviceDatabase database(url_); },
                                 "migrate store: relation \"measurement\" already exists", kFile);
  EXPECT_EQ(PostgresServer::Run(url_, "SELECT COUNT(*) FROM measurement"), "0");
  EXPECT_EQ(PostgresServer::Run(url_, "SELECT to_regclass('qen_store') IS NULL"), "t");
}

TEST_F(PostgresSessions, RecordsAreNotCompressedTwice)
{
  DeviceDatabase const database(url_);
  for (char const* const table : {"measurement", "trend"})
    EXPECT_EQ(PostgresServer::Run(url_, "SELECT attstorage FROM pg_attribute WHERE attname = 'data' AND attrelid = '" +
                                            std::string(table) + "'::regclass"),
              "e")
        << table;
}

TEST_F(PostgresSessions, EveryKeyAndIndexOfDataBeginsWithTheDevice)
{
  DeviceDatabase const database(url_);
  EXPECT_EQ(PostgresServer::Run(url_, "SELECT COUNT(*) FROM pg_index JOIN pg_class ON pg_class.oid = indrelid "
                                      "WHERE relnamespace = current_schema()::regnamespace"),
            "10");
  EXPECT_EQ(PostgresServer::Run(url_,
                                "SELECT COUNT(*) FROM pg_index JOIN pg_class ON pg_class.oid = indrelid "
                                "JOIN pg_attribute ON attrelid = indrelid AND attnum = indkey[0] "
                                "WHERE relnamespace = current_schema()::regnamespace AND attname = 'device_uuid'"),
            "10");
  EXPECT_EQ(PostgresServer::Run(url_, "SELECT COUNT(*) FROM pg_class WHERE relkind = 'S' "
                                      "AND relnamespace = current_schema()::regnamespace"),
            "0");
}

TEST_F(PostgresSessions, OnlyOneMakesTablesAtATime)
{
  PostgresConnection one(url_, {});
  PostgresConnection other(url_, {false, std::chrono::milliseconds(200)});
  one.Begin();
  one.LockSchema();
  auto const start = std::chrono::steady_clock::now();
  ExpectThrow<DatabaseException>([&] { StoreSchema::Migrate(other); },
                                 "lock store: canceling statement due to lock timeout", kFile);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  one.Rollback();
  EXPECT_NO_THROW(StoreSchema::Migrate(other));
}

TEST_F(PostgresSessions, UnknownUserIsNamedByTheServer)
{
  std::string const url = server_.Url("public", "nobody");
  try
  {
    DeviceDatabase const database(url);
    FAIL() << "opened";
  }
  catch (DatabaseException const& exception)
  {
    std::string const message = exception.what();
    EXPECT_EQ(message.rfind("open postgresql: ", 0), 0u) << message;
    EXPECT_NE(message.find("role \"nobody\" does not exist"), std::string::npos) << message;
  }
}

TEST(PostgresUrl, ServerThatDoesNotAnswerIsGivenUp)
{
  TemporaryDirectory const folder;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string const path = folder.Path(".s.PGSQL.5432");
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  int const deaf = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(deaf, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(deaf, 5), 0);
  // libpq waits for two seconds at least.
  expectClosedMouthed("postgresql://user:sEcret@/base?host=" + folder.Path(), "sEcret");
  close(deaf);
}

TEST(PostgresUrl, UrlThatCannotBeReadIsRefused)
{
  for (char const* const url :
       {"postgresql://host/base?colour=red", "postgresql://host:12ab/base", "postgresql://host/base?colour",
        "postgres://%zz/", "postgresql://a@b@host/base", "postgresql://[::1/base", "postgresql://user:12/3@host/base"})
    ExpectThrow<DatabaseException>([&] { DatabaseUrl::Connect(url, {}); }, "open postgresql: the URL cannot be read",
                                   kFile);
}

TEST(PostgresUrl, NoMessageHoldsAPieceOfThePassword)
{
  // A server that is not there.
  expectClosedMouthed("postgresql://user:sEcret@/base?host=/nowhere", "sEcret");
  expectClosedMouthed("postgres://user@/base?host=/nowhere&password=sEcret", "sEcret");
  // Characters that belong escaped.
  expectClosedMouthed("postgresql://user:x/sEcret@127.0.0.1:1/base", "sEcret");
  expectClosedMouthed("postgresql://user:12/sEcret@127.0.0.1:1/base", "sEcret");
  expectClosedMouthed("postgresql://user:sEcret/x@127.0.0.1:1/base", "sEcret");
  expectClosedMouthed("postgresql://user:x@sEcret@127.0.0.1:1/base", "sEcret");
  expectClosedMouthed("postgresql://user:x?sEcret@127.0.0.1:1/base", "sEcret");
  expectClosedMouthed("postgresql://user:sEcret?x@127.0.0.1:1/base", "sEcret");
  expectClosedMouthed("postgresql://user:sEcret%zz@127.0.0.1:1/base", "sEcret");
}
