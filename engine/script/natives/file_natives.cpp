/*
 * Exposes the scripts' java.io.File and java.io.FindFile methods as natives that all share one
 * FileNatives state. Open files and searches live in maps keyed by the receiver object, and each
 * entry holds a reference to that object. A call that may first need a game file or resource pack
 * is written as an attempt, which run hands to drive. On each try the attempt either answers or
 * names a path; drive asks the environment's fetch for that path, passes the bytes to the try's
 * deliver step and tries again. When the bytes do not come at once, the native suspends. The fetch
 * callback later resumes the thread, unless the runtime has been disposed by then.
 */
#include "engine/script/natives/file_natives.h"

#include <format>
#include <memory>
#include <unordered_map>

#include "engine/data/find_file.h"
#include "engine/data/game_path.h"
#include "engine/data/script_file.h"

namespace velk::script {
namespace {

using java::CellRef;
using java::JavaObject;
using java::PayloadKind;
using FileBytes = std::vector<std::uint8_t>;

// The class names the natives are registered under; onObject also picks its error label by
// comparing against kFile.
constexpr std::string_view kFile = "java.io.File";
constexpr std::string_view kFindFile = "java.io.FindFile";

// Short builders for the three kinds of answer the natives give: an error, an int and Java void.
HostResult failure(std::string message) { return HostResult::error(Error(std::move(message))); }
HostResult intResult(std::int32_t value) { return HostResult::value(JavaValue::integer(value)); }
HostResult voidResult() { return HostResult::value(JavaValue::voidValue()); }

// Names a value's type for error messages, or "null" when it has no type; the test expects "int"
// for an integer receiver and "String" for a text one.
std::string typeName(const JavaValue& value) { return value.type() ? value.type()->text : "null"; }

std::optional<std::string> textOf(const JavaValue& value) {
    // Null and void have no text, so callers fall back to their default, such as an empty name or
    // path. Text is taken as it is, and any other value goes through concatText.
    if (value.isNull() || value.kind() == PayloadKind::Void) return std::nullopt;
    if (value.isText()) return value.text();
    return java::concatText(value);
}

// A file the scripts have open, and the object it belongs to (kept alive so
// its address cannot name another object while the entry exists).
struct OpenFile {
    CellRef<JavaObject> owner;
    ScriptFile file;
};

// An active FindFile search: the receiver kept alive like OpenFile's owner, every name that
// matched, and the index of the name that next() returns.
struct Search {
    CellRef<JavaObject> owner;
    std::vector<std::string> names;
    std::size_t next = 0;
};

// What a call needs read before it can finish: a file by its catalogue path,
// and what to do with the bytes (or the failure).
struct FileNeed {
    // The catalogue record path handed to fetch; deliver receives whatever fetch returned and must
    // leave state that the attempt can see on its next try.
    std::string path;
    std::function<void(Result<FileBytes>)> deliver;
};

// One try of a call: its answer, or nothing after naming in `need` what must be read first.
using Attempt = std::function<std::optional<HostResult>(FileNeed& need)>;

// Shared by every registered native through a shared_ptr, which also lets drive's fetch callbacks
// keep it alive with shared_from_this.
struct FileNatives : std::enable_shared_from_this<FileNatives> {
    explicit FileNatives(NativeEnvironment& environment) : environment(&environment) {}

    NativeEnvironment* environment;
    // Stand-ins for a runtime without a game: files live for the run, packs are missing.
    VirtualFileSystem privateFiles;
    ResourceStore privateStore{GameCatalogue()};
    // Keyed by the receiver's address, so one script object has at most one open file here;
    // likewise at most one search, and a new first() replaces the old one.
    std::unordered_map<JavaObject*, OpenFile> files;
    std::unordered_map<JavaObject*, Search> searches;
    // False once the runtime is disposed: reads that arrive later are dropped.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    VirtualFileSystem& fs() { return environment->files ? *environment->files : privateFiles; }
    ResourceStore& store() { return environment->resources ? *environment->resources : privateStore; }

    // The record path to read for a game path.
    std::string recordPath(std::string_view path) {
        // A game path may differ from its record in case and separators; the test opens
        // "data\\notes.TXT", and fetch is asked for the record path "Data/Notes.txt".
        const auto normalised = normalizeGamePath(path);
        if (normalised) {
            if (const CatalogueRecord* record = store().catalogue().get(*normalised)) return record->path;
        }
        // A path that does not normalise, or that has no record, is passed on unchanged, so fetch
        // reports it as it stands.
        return std::string(path);
    }

    // Runs `attempt` until it answers, reading what it needs in between. When a
    // read does not answer at once the thread waits: nothing is returned now and
    // the thread is resumed with the answer later.
    std::optional<HostResult> drive(const std::shared_ptr<Attempt>& attempt, java::JavaMachine* machine,
                                    java::JavaThreadId thread, bool mayWait) {
        // Each pass of the loop is one try with a fresh FileNeed; a try that answers ends the
        // loop.
        while (true) {
            FileNeed need;
            if (std::optional<HostResult> answer = (*attempt)(need)) return answer;
            // Without a fetch the need fails at once and the attempt tries again. It sees the
            // failure through whatever its deliver step recorded; open, for example, then reports
            // the failure and answers 0.
            if (!environment->fetch) {
                need.deliver(fail("No file reader for " + need.path));
                continue;
            }
            // Shared between this call and the fetch callback, to tell whether the bytes came
            // during fetch itself (waiting is still false) or later.
            struct Arrival {
                bool waiting = false;
                std::optional<Result<FileBytes>> bytes;
            };
            auto arrival = std::make_shared<Arrival>();
            // The callback holds the state, the attempt and a copy of the need, so all of them
            // stay valid after drive has returned with nothing.
            environment->fetch(need.path, [self = shared_from_this(), arrival, need, attempt, machine,
                                           thread](Result<FileBytes> bytes) {
                // Bytes that arrive during the fetch call are only stored here; drive delivers
                // them below and keeps looping on this stack instead of recursing.
                if (!arrival->waiting) {
                    arrival->bytes = std::move(bytes);
                    return;
                }
                // A read that finishes after disposal is dropped: the thread stays waiting and no
                // state is touched.
                if (!*self->alive) return;
                need.deliver(std::move(bytes));
                // A late answer continues the loop from inside the callback, with mayWait true
                // because the thread is already suspended. If yet another read has to wait, this
                // call returns nothing, and a later callback resumes the thread.
                if (auto answer = self->drive(attempt, machine, thread, true)) {
                    machine->resume(thread, std::move(*answer));
                }
            });
            if (arrival->bytes) {
                need.deliver(std::move(*arrival->bytes));
                continue;
            }
            // A synchronous call cannot suspend, so the pending read becomes an error; the test
            // shows the registry itself refusing synchronous calls to the async natives.
            if (!mayWait) return failure("File read cannot wait in a synchronous call: " + need.path);
            arrival->waiting = true;
            return std::nullopt;
        }
    }

    // Wraps the attempt in a shared_ptr so that retries from later callbacks use the same one, and
    // turns "no answer yet" into a suspend result.
    HostResult run(NativeCall& call, Attempt attempt) {
        auto shared = std::make_shared<Attempt>(std::move(attempt));
        std::optional<HostResult> answer =
            drive(shared, &call.context.machine, call.context.thread, call.context.asynchronous);
        return answer ? std::move(*answer) : HostResult::suspend();
    }

    // ---- java.io.File ----

    HostResult open(NativeCall& call, JavaObject* object) {
        std::string name;
        // A missing name field, or a null name, leaves the name empty, and the test shows open
        // refusing that with 0.
        if (const JavaValue* field = object->find(java::intern("name"))) name = textOf(*field).value_or("");
        // The mode comes from the int argument; the tests open with 0 to read and 1 to write, and
        // mode 2 is refused.
        const std::int32_t mode = java::toInt32(call.arguments[0].number());
        // Set by the deliver step when the game file cannot be read, and shared by every try of
        // this call.
        auto readFailure = std::make_shared<std::optional<std::string>>();
        CellRef<JavaObject> owner(object);
        return run(call, [this, owner, name, mode, readFailure](FileNeed& need) -> std::optional<HostResult> {
            // Checked first, so a failed read ends the call before open is tried again, which
            // would only ask for the same file once more.
            if (*readFailure) {
                // The game file could not be read: as if it were absent.
                environment->say("error", **readFailure);
                files.erase(owner.get());
                return intResult(0);
            }
            // try_emplace keeps any entry that already exists for this object, so reopening the
            // same receiver reuses its ScriptFile.
            ScriptFile& file = files.try_emplace(owner.get(), OpenFile{owner, ScriptFile()}).first->second.file;
            // beforeWrite is passed down; the test counts one call for a successful open for
            // writing and none for refused opens.
            const auto opened = file.open(fs(), name, mode, environment->beforeWrite);
            if (!opened) {
                files.erase(owner.get());
                return HostResult::error(opened.error());
            }
            // The file is a game original that is not in memory yet. The try names its record
            // path, and the deliver step mounts the bytes so that the next try's open finds them.
            if (*opened == ScriptFile::kAwaitingOriginal) {
                need.path = recordPath(name);
                need.deliver = [this, name, readFailure](Result<FileBytes> bytes) {
                    if (bytes) fs().mountOriginal(name, *bytes);
                    else *readFailure = bytes.error().message();
                };
                return std::nullopt;
            }
            // Any answer other than 1 means the file did not open, so its entry is removed, and
            // later reads and writes see no open file.
            if (*opened != 1) files.erase(owner.get());
            return intResult(*opened);
        });
    }

    // Returns null when the object has no open file; each read and write native then answers 0 or
    // null.
    ScriptFile* openFile(JavaObject* object) {
        const auto found = files.find(object);
        return found == files.end() ? nullptr : &found->second.file;
    }

    HostResult close(JavaObject* object) {
        const auto found = files.find(object);
        if (found == files.end()) return voidResult();
        // Close is given the file system. The entry is erased whether or not close succeeds, and a
        // failure becomes the call's error.
        const Result<void> closed = found->second.file.close(fs());
        files.erase(found);
        return closed ? voidResult() : HostResult::error(closed.error());
    }

    // What a ResourceRef argument stands for when it is saved.
    static std::optional<ScriptResource> resourceOf(const JavaValue& value) {
        // A null ResourceRef yields no resource, so writeResource passes nullptr; the test shows
        // that this still writes 4 bytes and reads back as raw 0.
        if (value.isNull()) return std::nullopt;
        // A resource pair, or a value that holds one, gives the pack name and the id; the id is
        // narrowed to 32 bits through toInt32.
        if (const java::ResourcePair* pair = value.resourcePair() ? value.resourcePair() : value.resource()) {
            ScriptResource resource;
            resource.pack = pair->pack;
            resource.id = static_cast<std::uint32_t>(java::toInt32(pair->id));
            return resource;
        }
        ScriptResource resource;
        if (value.isNumber() && value.number() == 0) return resource;  // no resource id: writes 0
        // Any other value, such as a ResourceRef object without a pair, is marked as having no
        // native resource; the test shows such a write failing with "has no native resource".
        resource.id = 0;
        resource.hasNativeResource = false;
        return resource;
    }

    HostResult writeResource(NativeCall& call, JavaObject* object) {
        const std::optional<ScriptResource> resource = resourceOf(call.arguments[0]);
        CellRef<JavaObject> owner(object);
        return run(call, [this, owner, resource](FileNeed& need) -> std::optional<HostResult> {
            // Each try looks up the open file afresh instead of keeping a pointer from an earlier
            // try.
            ScriptFile* file = openFile(owner.get());
            // A receiver with no open file writes nothing and answers 0 without reading any pack.
            if (!file) return intResult(0);
            ResourceStore& resources = store();
            const Result<std::int32_t> written = file->writeResource(resources, resource ? &*resource : nullptr);
            if (written) return intResult(*written);
            // A pending error means the resource's pack is not loaded yet. Any other error ends
            // the call, such as an unknown pack, which the test sees as "Asset missing:
            // nowhere.rpk".
            if (!written.error().isPending()) return HostResult::error(written.error());
            const std::string pack = written.error().pendingPath();
            need.path = recordPath(pack);
            // settlePack takes either the bytes or the read failure. On the next try the write
            // goes ahead, or fails with an error whose message, in the test, ends with the read
            // failure.
            need.deliver = [this, pack](Result<FileBytes> bytes) { store().settlePack(pack, std::move(bytes)); };
            return std::nullopt;
        });
    }

    // Reads the next saved reference, answering 0 when no file is open.
    HostResult readResourceId(JavaObject* object) {
        ScriptFile* file = openFile(object);
        if (!file) return intResult(0);
        Result<ScriptResourceId> read = file->readResourceId(store());
        if (!read) return HostResult::error(read.error());
        // In the tests, a file without a container and a saved null reference both give Raw
        // values. Resource values come back as a ResourceRef pair of pack path and id, and
        // Embedded falls through to the error below.
        switch (read->kind) {
            case ScriptResourceId::Kind::Raw: return intResult(static_cast<std::int32_t>(read->raw));
            case ScriptResourceId::Kind::Resource:
                return HostResult::value(JavaValue::resourcePair(read->location.packPath, read->location.id));
            case ScriptResourceId::Kind::Embedded: break;
        }
        // Recreating an embedded texture needs a runtime object to hold it.
        return failure("File.readResID() cannot yet restore embedded SDAT resources");
    }

    // ---- java.io.FindFile ----

    static void setField(JavaObject* object, std::string_view name, JavaValue value) {
        // Overwrites a field the object already has and otherwise adds it, so first() and close()
        // can set flags and handle on any FindFile object.
        const Symbol field = java::intern(name);
        if (JavaValue* existing = object->find(field)) {
            *existing = std::move(value);
        } else {
            object->insert(field, std::move(value));
        }
    }

    // The null String value that next() and readString answer with when there is nothing more.
    static JavaValue nullText() { return JavaValue::null(java::builtins().stringType); }

    HostResult first(NativeCall& call, JavaObject* object) {
        const std::string pattern = textOf(call.arguments[0]).value_or("");
        const std::int32_t flags = java::toInt32(call.arguments[1].number());
        // findFiles collects every match at once; later next() calls only step through this list.
        Search search{CellRef<JavaObject>(object), findFiles(fs(), store().catalogue(), pattern, flags), 0};
        setField(object, "flags", JavaValue::integer(flags));
        // handle is -1 when nothing matched and 1 otherwise; closeSearch sets it back to -1.
        setField(object, "handle", JavaValue::integer(search.names.empty() ? -1 : 1));
        searches.insert_or_assign(object, std::move(search));
        // first() answers the first match, or null, by calling next() on the search it just
        // stored.
        return next(object);
    }

    HostResult next(JavaObject* object) {
        const auto found = searches.find(object);
        // An object with no search (never started, or closed) and an exhausted search both answer
        // null.
        if (found == searches.end() || found->second.next >= found->second.names.size()) {
            return HostResult::value(nullText());
        }
        // The post-increment advances the cursor after taking the name.
        return HostResult::value(JavaValue::text(found->second.names[found->second.next++]));
    }

    HostResult closeSearch(JavaObject* object) {
        // Closing an object that has no search is allowed: erase does nothing, and the handle
        // still becomes -1.
        searches.erase(object);
        setField(object, "handle", JavaValue::integer(-1));
        return voidResult();
    }
};

// A native over the receiver object, failing for receivers that are not script objects.
NativeFunction onObject(std::string_view className, std::function<HostResult(NativeCall&, JavaObject*)> body) {
    // The label names the class in the error message; any class other than kFile is labelled
    // FindFile.
    return [label = className == kFile ? "File" : "FindFile", body = std::move(body)](NativeCall& call) {
        JavaObject* object = call.receiver.object();
        // Ints, text, null references and class values have no object; the error names their type,
        // e.g. "File receiver is not a Java object: int".
        if (!object) {
            return failure(std::format("{} receiver is not a Java object: {}", label, typeName(call.receiver)));
        }
        return body(call, object);
    };
}

}  // namespace

// Registers each native under the signature the registry matches calls against; the first
// registration that fails returns its error through TRY.
Result<void> registerFileNatives(NativeRegistry& natives, NativeEnvironment& environment) {
    auto state = std::make_shared<FileNatives>(environment);
    // Disposal only clears alive; the state itself lives on in the natives and in any fetch
    // callback that is still pending.
    environment.disposers.push_back([alive = state->alive] { *alive = false; });
    // The bodies call through this raw pointer; the wrapper built by file or search captures
    // state, and that keeps the pointer valid.
    FileNatives* s = state.get();
    // Each native holds the state; the registry owns the natives.
    const auto file = [&](std::function<HostResult(NativeCall&, JavaObject*)> body) {
        return onObject(kFile, [state, body = std::move(body)](NativeCall& call, JavaObject* object) {
            return body(call, object);
        });
    };

    // open and write(ResourceRef) are registered as async because they may wait for a read; the
    // other natives never fetch and are registered as plain natives.
    TRY(natives.registerAsync(kFile, "open", {"int"},
                              file([s](NativeCall& c, JavaObject* o) { return s->open(c, o); })));
    TRY(natives.registerNative(kFile, "close", {}, file([s](NativeCall&, JavaObject* o) { return s->close(o); })));
    TRY(natives.registerNative(kFile, "write", {"int"}, file([s](NativeCall& c, JavaObject* o) {
        ScriptFile* f = s->openFile(o);
        // The write natives answer the byte count from ScriptFile (4 for an int in the test), pass
        // errors through, and answer 0 for a file that is not open.
        return f ? HostResult::from(f->writeInt(java::toInt32(c.arguments[0].number())).transform(JavaValue::integer))
                 : intResult(0);
    })));
    TRY(natives.registerNative(kFile, "write", {"float"}, file([s](NativeCall& c, JavaObject* o) {
        ScriptFile* f = s->openFile(o);
        return f ? HostResult::from(
                       f->writeFloat(static_cast<float>(c.arguments[0].number())).transform(JavaValue::integer))
                 : intResult(0);
    })));
    TRY(natives.registerNative(kFile, "write", {"String"}, file([s](NativeCall& c, JavaObject* o) {
        ScriptFile* f = s->openFile(o);
        // A null String reaches writeString as nullopt, which the test shows writing 0 bytes.
        return f ? HostResult::from(f->writeString(textOf(c.arguments[0])).transform(JavaValue::integer))
                 : intResult(0);
    })));
    TRY(natives.registerAsync(kFile, "write", {"ResourceRef"},
                              file([s](NativeCall& c, JavaObject* o) { return s->writeResource(c, o); })));
    TRY(natives.registerNative(kFile, "readInt", {}, file([s](NativeCall&, JavaObject* o) {
        ScriptFile* f = s->openFile(o);
        // Reading from an object with no open file answers 0; past the end of an open file the
        // test also gets 0.
        return intResult(f ? f->readInt() : 0);
    })));
    TRY(natives.registerNative(kFile, "readFloat", {}, file([s](NativeCall&, JavaObject* o) {
        ScriptFile* f = s->openFile(o);
        return HostResult::value(JavaValue::floating(f ? f->readFloat() : 0.0f));
    })));
    TRY(natives.registerNative(kFile, "readString", {}, file([s](NativeCall&, JavaObject* o) {
        ScriptFile* f = s->openFile(o);
        if (!f) return HostResult::value(FileNatives::nullText());
        Result<std::optional<std::string>> text = f->readString();
        if (!text) return HostResult::error(text.error());
        // readString's nullopt becomes a Java null String, which is also what the test gets past
        // the end of the file.
        return HostResult::value(*text ? JavaValue::text(std::move(**text)) : FileNatives::nullText());
    })));
    TRY(natives.registerNative(kFile, "readResID", {},
                               file([s](NativeCall&, JavaObject* o) { return s->readResourceId(o); })));

    // The path helpers take their paths as arguments; the receiver does not matter.
    const auto paths = [state](std::function<std::int32_t(VirtualFileSystem&, std::span<const JavaValue>)> body) {
        // These natives ignore the receiver; the test calls them on the File class value.
        return [state, body = std::move(body)](NativeCall& call) {
            return intResult(body(state->fs(), call.arguments));
        };
    };
    // A null path argument becomes the empty string.
    const auto path = [](const JavaValue& value) { return textOf(value).value_or(""); };
    TRY(natives.registerNative(kFile, "exists", {"String"}, paths([path](VirtualFileSystem& fs, auto args) {
        return scriptFileExists(fs, path(args[0]));
    })));
    TRY(natives.registerNative(kFile, "delete", {"String"}, paths([path](VirtualFileSystem& fs, auto args) {
        return scriptFileDelete(fs, path(args[0]));
    })));
    TRY(natives.registerNative(kFile, "copy", {"String", "String"}, paths([path](VirtualFileSystem& fs, auto args) {
        return scriptFileCopy(fs, path(args[0]), path(args[1]));
    })));
    TRY(natives.registerNative(kFile, "move", {"String", "String"}, paths([path](VirtualFileSystem& fs, auto args) {
        return scriptFileMove(fs, path(args[0]), path(args[1]));
    })));

    // The same wrapping as file, with FindFile's label in the error.
    const auto search = [&](std::function<HostResult(NativeCall&, JavaObject*)> body) {
        return onObject(kFindFile, [state, body = std::move(body)](NativeCall& call, JavaObject* object) {
            return body(call, object);
        });
    };
    TRY(natives.registerNative(kFindFile, "first", {"String", "int"},
                               search([s](NativeCall& c, JavaObject* o) { return s->first(c, o); })));
    TRY(natives.registerNative(kFindFile, "next", {}, search([s](NativeCall&, JavaObject* o) { return s->next(o); })));
    TRY(natives.registerNative(kFindFile, "close", {},
                               search([s](NativeCall&, JavaObject* o) { return s->closeSearch(o); })));
    return {};
}

}  // namespace velk::script
