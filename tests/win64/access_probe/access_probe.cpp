// Test-only natives of nuvtest.AccessProbe: they drive java_object and
// java_field_method against real Java objects, so the Java tests see what
// the DLL's natives would see. Never part of java_nuv64.dll.
#include <jni.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "bridge/java_field_method.h"
#include "bridge/java_object.h"

namespace {

// Each byte becomes one UTF-16 unit with no decoding, so the text must be plain ASCII. A byte of
// 0x80 or above would not turn into the character it stands for in UTF-8.
jstring ascii_string(object_access& access, const std::string& text)
{
    std::vector<jchar> units(text.begin(), text.end());
    return access.new_string(units.data(), static_cast<jint>(units.size()));
}

// A value as Java sees it: objects as themselves, primitives as
// "<type code>:<value>", float and double by their raw bits in hex.
jobject to_java(java_object& frame, const java_value& v)
{
    // The longest text is that of the smallest long, "J:-9223372036854775808": 22 characters and
    // the terminator, well within 64.
    char text[64];
    switch (v.type) {
    case 'L':
    // Objects and arrays leave here without being turned into text, so the Java side can check the
    // identity of what it gets back.
    case '[':
        return v.as_object();
    case 'Z':
        std::snprintf(text, sizeof text, "Z:%s", v.as_bool() ? "true" : "false");
        break;
    // A long travels in value.j as a word that long_from_word has to turn into the number.
    // Printing value.j directly would skip that step; the unboxing code below converts in the same
    // way.
    case 'J':
        std::snprintf(text, sizeof text, "J:%lld", static_cast<long long>(frame.long_from_word(v.value.j)));
        break;
    // The bits are copied rather than the value printed, so -0.0 and 0.0 stay apart and no
    // rounding gets in. 1.0f gives "F:3f800000" and 0.0f gives "F:0", as %x writes no leading
    // zeros.
    case 'F': {
        uint32_t bits;
        std::memcpy(&bits, &v.value.f, sizeof bits);
        std::snprintf(text, sizeof text, "F:%x", static_cast<unsigned>(bits));
        break;
    }
    case 'D': {
        // A double shares the word value.j with long and has its own conversion. 1.0 comes out as
        // "D:3ff0000000000000".
        double d = frame.double_from_word(v.value.j);
        unsigned long long bits;
        std::memcpy(&bits, &d, sizeof bits);
        std::snprintf(text, sizeof text, "D:%llx", bits);
        break;
    }
    // A void result has no value part, so the text is the bare code without a colon.
    case 'V':
        std::snprintf(text, sizeof text, "V");
        break;
    // The small integer types end here and are written in decimal through as_int. A char therefore
    // appears as its number and not as a character.
    default:
        std::snprintf(text, sizeof text, "%c:%d", static_cast<char>(v.type), static_cast<int>(v.as_int()));
        break;
    }
    return ascii_string(frame, text);
}

// The class name is in the slash form, "java/lang/Integer". The object must not be null, which the
// callers test first; a class that can't be found gives false. The object's own class goes first,
// because the question is whether it can be assigned to the named one.
bool is_instance(java_object& frame, jobject object, const char* class_name)
{
    jclass cls = frame.find_class(class_name);
    jclass own = frame.get_object_class(object);
    return cls && own && frame.is_assignable_from(own, cls);
}

// Calls a no-argument method of a boxed value ("intValue()I" and so on).
java_value unbox(java_object& frame, jobject box, const char* descriptor)
{
    // The wrapper belongs to this function and must outlive the method, which is built on it;
    // being declared first, it is destroyed last. A long or double result is still a word when it
    // is returned, so the caller converts it with long_from_word or double_from_word.
    std::unique_ptr<java_object> wrapper(frame.wrap_object(box));
    java_field_method method(*wrapper, descriptor);
    return method.invoke();
}

// Boxed Java values become the native argument of their kind.
void add_java_argument(java_object& frame, java_field_method& member, jobject arg)
{
    // The class of the box decides which add_argument overload is taken, and the casts fix that
    // choice. Only Integer, Long and Boolean are unpacked; a null, a Short or any other object
    // goes on as a reference. It follows that an Integer can't be passed as an object from here.
    if (arg && is_instance(frame, arg, "java/lang/Integer"))
        member.add_argument(static_cast<int>(unbox(frame, arg, "intValue()I").as_int()));
    else if (arg && is_instance(frame, arg, "java/lang/Long"))
        member.add_argument(static_cast<long long>(
            frame.long_from_word(unbox(frame, arg, "longValue()J").value.j)));
    else if (arg && is_instance(frame, arg, "java/lang/Boolean"))
        member.add_argument(unbox(frame, arg, "booleanValue()Z").as_bool());
    else
        member.add_argument(arg);
}

// The text has a fixed shape for the Java tests to compare: an optional "static ", then "field",
// "method" or "none", the value type code, and the codes in parentheses. A failed lookup has
// neither identifier and shows as "none".
std::string describe(java_field_method& member)
{
    std::string text = member.is_static() ? "static " : "";
    text += member.field_id() ? "field" : member.method_id() ? "method" : "none";
    text += ' ';
    text += static_cast<char>(member.value_type());
    text += " (";
    text += member.codes();
    text += ')';
    return text;
}

// One member, looked up once, serves all the rounds. Nothing here clears it in between, so each
// invoke has to start from just the arguments added since the one before. With rounds {{1, 2},
// {3}} the first call gets 1 and 2, the second must get only 3, and the result array has two
// elements.
jobjectArray invoke_rounds(java_object& frame, java_object& target, jstring descriptor,
                           jobjectArray rounds)
{
    // Boxes, classes and results of every round stay until the native returns.
    frame.env()->EnsureLocalCapacity(64 + 32 * frame.get_array_length(rounds));
    // These characters are valid only until the release two lines down, so the member may use the
    // descriptor during its construction and not afterwards. The same goes for the temporary
    // strings that the natives below pass as utf(...).c_str().
    const char* d = frame.env()->GetStringUTFChars(descriptor, nullptr);
    java_field_method member(target, d);
    frame.env()->ReleaseStringUTFChars(descriptor, d);
    jint n = frame.get_array_length(rounds);
    // new_array takes the element type as a descriptor, with L and semicolon, while find_class
    // takes the bare slash form.
    jarray results = frame.new_array("Ljava/lang/Object;", n);
    for (jint r = 0; r < n; ++r) {
        // Each round is itself an array, whose elements are the boxed arguments of one call.
        jarray args = static_cast<jarray>(frame.get_object_array_element(rounds, r));
        jint count = frame.get_array_length(args);
        for (jint i = 0; i < count; ++i)
            add_java_argument(frame, member, frame.get_object_array_element(args, i));
        // The exception check must come straight after the call. Storing a result or fetching the
        // next arguments would make JNI calls that are not allowed while an exception is pending.
        // The rounds done so far are dropped, and Java sees the exception instead of an array.
        java_value result = member.invoke();
        if (frame.env()->ExceptionCheck())
            return nullptr;
        // A void call still fills its slot, with the text "V", so result r belongs to round r.
        frame.set_object_array_element(results, r, to_java(frame, result));
    }
    return static_cast<jobjectArray>(results);
}

// The characters are copied into a std::string so that the JVM's buffer can be given back here,
// and callers have nothing to release.
std::string utf(JNIEnv* env, jstring s)
{
    const char* c = env->GetStringUTFChars(s, nullptr);
    std::string text = c ? c : "";
    env->ReleaseStringUTFChars(s, c);
    return text;
}

} // namespace

extern "C" {

JNIEXPORT jstring JNICALL Java_nuvtest_AccessProbe_describe(JNIEnv* env, jclass probe, jobject target,
                                                          jstring descriptor)
{
    // The second argument is the object of the frame, null here because a static native has none.
    // The frame serves for strings and wrappers, while the member is looked up on the wrapped
    // target.
    java_object frame(env, nullptr, probe);
    std::unique_ptr<java_object> wrapper(frame.wrap_object(target));
    java_field_method member(*wrapper, utf(env, descriptor).c_str());
    return ascii_string(frame, describe(member));
}

JNIEXPORT jstring JNICALL Java_nuvtest_AccessProbe_describeOnClass(JNIEnv* env, jclass, jclass cls,
                                                                 jstring descriptor)
{
    // The class under test takes the place of the probe class in the frame, so the lookup runs on
    // cls with no object behind it.
    java_object frame(env, nullptr, cls);
    java_field_method member(frame, utf(env, descriptor).c_str());
    return ascii_string(frame, describe(member));
}

// Reads the way the natives do: zero a word, get_value when found, read by type.
JNIEXPORT jobject JNICALL Java_nuvtest_AccessProbe_read(JNIEnv* env, jclass probe, jobject target,
                                                      jstring descriptor)
{
    // The frame stands for the probe class and the wrapper for the target. The value is read from
    // the wrapper, while the frame turns it into something Java can take.
    java_object frame(env, nullptr, probe);
    std::unique_ptr<java_object> wrapper(frame.wrap_object(target));
    java_field_method member(*wrapper, utf(env, descriptor).c_str());
    return to_java(frame, member.read());
}

JNIEXPORT jobject JNICALL Java_nuvtest_AccessProbe_readOnClass(JNIEnv* env, jclass, jclass cls,
                                                             jstring descriptor)
{
    // With cls as the frame's class and no object, this covers reading a member when there is only
    // a class to read it from.
    java_object frame(env, nullptr, cls);
    java_field_method member(frame, utf(env, descriptor).c_str());
    return to_java(frame, member.read());
}

// Reads as_int, as_bool and as_object of the field's value, whatever its type.
JNIEXPORT jstring JNICALL Java_nuvtest_AccessProbe_readAll(JNIEnv* env, jclass probe, jobject target,
                                                         jstring descriptor)
{
    java_object frame(env, nullptr, probe);
    std::unique_ptr<java_object> wrapper(frame.wrap_object(target));
    java_field_method member(*wrapper, utf(env, descriptor).c_str());
    // The field is read once and the three accessors look at the same value, so differences in the
    // answer come from the conversions and not from a second read.
    java_value v = member.read();
    char text[64];
    // The answer is an int, "true" or "false", and "object" or "null", separated by blanks. That
    // is at most 24 characters.
    std::snprintf(text, sizeof text, "%d %s %s", static_cast<int>(v.as_int()),
                  v.as_bool() ? "true" : "false", v.as_object() ? "object" : "null");
    return ascii_string(frame, text);
}

// Writes the way the natives do: a java_value of the field's type takes the
// native value (converting it), then set_value.
JNIEXPORT void JNICALL Java_nuvtest_AccessProbe_write(JNIEnv* env, jclass probe, jobject target,
                                                    jstring descriptor, jobject value)
{
    java_object frame(env, nullptr, probe);
    std::unique_ptr<java_object> wrapper(frame.wrap_object(target));
    java_field_method member(*wrapper, utf(env, descriptor).c_str());
    // The class of the box, not the type of the field, picks the write overload. An Integer
    // written to a long field thus exercises the conversion to the field's type. A Byte is not
    // among the tested boxes and goes to the last branch as an object, as a null does.
    if (value && is_instance(frame, value, "java/lang/Integer"))
        member.write(static_cast<int>(unbox(frame, value, "intValue()I").as_int()));
    else if (value && is_instance(frame, value, "java/lang/Long"))
        member.write(static_cast<long long>(frame.long_from_word(unbox(frame, value, "longValue()J").value.j)));
    else if (value && is_instance(frame, value, "java/lang/Short"))
        member.write(static_cast<short>(unbox(frame, value, "shortValue()S").as_int()));
    else if (value && is_instance(frame, value, "java/lang/Character"))
        member.write(static_cast<unsigned short>(unbox(frame, value, "charValue()C").as_int()));
    else if (value && is_instance(frame, value, "java/lang/Float"))
        member.write(unbox(frame, value, "floatValue()F").value.f);
    else if (value && is_instance(frame, value, "java/lang/Double"))
        member.write(frame.double_from_word(unbox(frame, value, "doubleValue()D").value.j));
    else if (value && is_instance(frame, value, "java/lang/Boolean"))
        member.write(unbox(frame, value, "booleanValue()Z").as_bool());
    else
        member.write(value);
}

JNIEXPORT jobjectArray JNICALL Java_nuvtest_AccessProbe_invokeRounds(JNIEnv* env, jclass probe,
                                                                   jobject target, jstring descriptor,
                                                                   jobjectArray rounds)
{
    // Two java_objects are in play: this one stands for the probe class and makes arrays and
    // strings, while the wrapper is what the member is called on.
    java_object frame(env, nullptr, probe);
    std::unique_ptr<java_object> wrapper(frame.wrap_object(target));
    return invoke_rounds(frame, *wrapper, descriptor, rounds);
}

JNIEXPORT jobjectArray JNICALL Java_nuvtest_AccessProbe_invokeRoundsOnClass(JNIEnv* env, jclass,
                                                                          jclass cls, jstring descriptor,
                                                                          jobjectArray rounds)
{
    java_object frame(env, nullptr, cls);
    // The same frame is both the helper and the target, so the member is looked up on cls and
    // invoked without an object.
    return invoke_rounds(frame, frame, descriptor, rounds);
}

// As the natives make Java objects: alloc_object, then the constructor.
JNIEXPORT jobject JNICALL Java_nuvtest_AccessProbe_construct(JNIEnv* env, jclass probe, jclass cls,
                                                           jstring descriptor, jobjectArray args)
{
    java_object frame(env, nullptr, probe);
    jobject object = frame.alloc_object(cls);
    if (!object)
        return nullptr;
    std::unique_ptr<java_object> wrapper(frame.wrap_object(object));
    java_field_method constructor(*wrapper, utf(env, descriptor).c_str());
    if (!constructor.method_id())
        return nullptr;
    jint count = frame.get_array_length(args);
    // Each argument's box and its class stay until the native returns.
    if (env->EnsureLocalCapacity(16 + 4 * count) != 0)
        return nullptr;
    for (jint i = 0; i < count; ++i)
        add_java_argument(frame, constructor, frame.get_object_array_element(args, i));
    constructor.invoke();
    return object;
}

JNIEXPORT jbooleanArray JNICALL Java_nuvtest_AccessProbe_findClasses(JNIEnv* env, jclass probe,
                                                                   jobjectArray names)
{
    java_object frame(env, nullptr, probe);
    jint n = frame.get_array_length(names);
    // The elements are jboolean and not bool: std::vector<bool> packs its bits and has no data()
    // to hand to the region call.
    std::vector<jboolean> found(static_cast<size_t>(n));
    for (jint i = 0; i < n; ++i)
        found[i] = frame.find_class(utf(env, static_cast<jstring>(frame.get_object_array_element(names, i))).c_str())
            ? JNI_TRUE : JNI_FALSE;
    // Result i belongs to name i, and a name without a class gives false without ending the loop.
    jarray result = frame.new_array("Z", n);
    frame.set_boolean_array_region(result, 0, n, found.data());
    return static_cast<jbooleanArray>(result);
}

// With an exception pending: the lookups of a class, a field and a method
// still answer, and the exception thrown first is the one Java gets.
JNIEXPORT void JNICALL Java_nuvtest_AccessProbe_lookupsWithPending(JNIEnv* env, jclass probe,
                                                                 jobjectArray names, jbooleanArray found,
                                                                 jstring message)
{
    java_object frame(env, nullptr, probe);
    jint n = frame.get_array_length(names);
    // The names are copied out before anything is thrown, because GetStringUTFChars must not be
    // called with an exception pending.
    std::vector<std::string> texts;
    for (jint i = 0; i < n; ++i)
        texts.push_back(utf(env, static_cast<jstring>(frame.get_object_array_element(names, i))));
    // The order is fixed: one answer per name, then a method that exists, one that doesn't, a
    // static field that exists, and a field that doesn't. The array "found" must therefore have
    // four elements more than "names"; two names need six. A shorter array makes the region call
    // below throw.
    std::vector<jboolean> results;
    // The exception is pending from this line on. The message is converted while the arguments are
    // evaluated, which is still before the throw.
    env->ThrowNew(env->FindClass("java/lang/IllegalStateException"), utf(env, message).c_str());
    for (const std::string& name : texts)
        results.push_back(frame.find_class(name.c_str()) ? JNI_TRUE : JNI_FALSE);
    jclass string_class = frame.find_class("java/lang/String");
    results.push_back(frame.get_method_id(string_class, "length", "()I", nullptr) ? JNI_TRUE : JNI_FALSE);
    results.push_back(frame.get_method_id(string_class, "nope", "()I", nullptr) ? JNI_TRUE : JNI_FALSE);
    results.push_back(frame.get_static_field_id(string_class, "CASE_INSENSITIVE_ORDER",
                                                "Ljava/util/Comparator;") ? JNI_TRUE : JNI_FALSE);
    results.push_back(frame.get_field_id(string_class, "nope", "I") ? JNI_TRUE : JNI_FALSE);
    // Report, then put the pending exception back as it was.
    jthrowable pending = env->ExceptionOccurred();
    // SetBooleanArrayRegion may not be called with an exception pending, hence the clear. The
    // local reference taken above keeps the exception object, so the same object is thrown again
    // and not a copy.
    env->ExceptionClear();
    env->SetBooleanArrayRegion(found, 0, static_cast<jsize>(results.size()), results.data());
    if (pending)
        env->Throw(pending);
}

// Every operation that takes a null object, array or identifier quietly.
JNIEXPORT jstring JNICALL Java_nuvtest_AccessProbe_nullSafety(JNIEnv* env, jclass probe, jintArray live)
{
    java_object frame(env, nullptr, probe);
    std::string out;
    // Each answer is added as "name=value" with a blank after it, so one string carries them all.
    // Truth values arrive as 0 or 1.
    auto put = [&](const char* name, long long v) {
        out += name;
        out += '=';
        out += std::to_string(v);
        out += ' ';
    };
    put("length", frame.get_array_length(nullptr));
    put("liveLength", frame.get_array_length(live));
    put("element", frame.get_object_array_element(nullptr, 0) != nullptr);
    // A call without a result can only be seen to return. If it left an exception behind, the
    // "pending" entry at the end would show it.
    frame.set_object_array_element(nullptr, 0, nullptr);
    // The two sevens are markers: "region" reports 7 when reading from a null array leaves the
    // buffer alone.
    jint ints[2] = {7, 7};
    frame.get_int_array_region(nullptr, 0, 2, ints);
    frame.set_int_array_region(nullptr, 0, 2, ints);
    put("region", ints[0]);
    put("class", frame.get_object_class(nullptr) != nullptr);
    put("superOfNull", frame.get_superclass(nullptr) != nullptr);
    // The frame of a static native has no object: instance fields read 0.
    jclass target_class = frame.find_class("nuvtest/AccessProbe$Target");
    jfieldID count = frame.get_field_id(target_class, "count", "I");
    // This entry shows that the identifier is real, so what the next one reports comes from the
    // missing object and not from a failed lookup.
    put("countFound", count != nullptr);
    put("instanceField", frame.get_int_field(count));
    frame.set_int_field(count, 5);
    put("nullField", frame.get_int_field(nullptr));
    put("nullStatic", frame.get_static_int_field(nullptr));
    frame.set_static_int_field(nullptr, 5);
    put("nullLookup", frame.get_field_id(nullptr, "count", "I") != nullptr);
    // A method lookup hands back the class it was given, found or not.
    jclass given = target_class;
    frame.get_method_id(nullptr, "count", "()I", &given);
    put("outOfNull", given != nullptr);
    // Reset to null first, so that the class seen afterwards can only have come from the lookup of
    // the missing method.
    given = nullptr;
    frame.get_static_method_id(target_class, "nope", "()V", &given);
    // Two references to one class may have different values, so they are compared with
    // is_same_object and not with ==.
    put("outOfMissing", given && frame.is_same_object(given, target_class));
    frame.delete_local_ref(nullptr);
    frame.notify_all(nullptr);
    std::unique_ptr<java_object> wrapper(frame.wrap_object(nullptr));
    // A wrapper made from null must have neither an object nor a class; either of them would turn
    // this entry into 1.
    put("wrapNull", wrapper->object() != nullptr || wrapper->object_class() != nullptr);
    put("throwNull", frame.throw_object(nullptr) != nullptr);
    // Asked last on purpose, as it covers all the calls above: an exception left by one of them
    // would still be pending here.
    put("pending", env->ExceptionCheck());
    // Takes off the blank that follows the last entry.
    if (!out.empty())
        out.pop_back();
    return ascii_string(frame, out);
}

JNIEXPORT jobject JNICALL Java_nuvtest_AccessProbe_newArray(JNIEnv* env, jclass probe, jstring type,
                                                          jint length)
{
    java_object frame(env, nullptr, probe);
    // The type is a descriptor such as "Z" or "Ljava/lang/Object;". Both it and the length are
    // passed on unchecked, so the answer is that of new_array itself.
    return frame.new_array(utf(env, type).c_str(), length);
}

JNIEXPORT jstring JNICALL Java_nuvtest_AccessProbe_stringRegion(JNIEnv* env, jclass probe, jstring s,
                                                              jint start, jint count)
{
    java_object frame(env, nullptr, probe);
    // One unit more than asked for, all set to 0xFFFF, so the last one is a guard behind the
    // requested region. For a count of 3 the vector has four units, and units[3] must still be
    // 0xFFFF after the call.
    std::vector<jchar> units(static_cast<size_t>(count) + 1, 0xFFFF);
    frame.get_string_region(s, start, count, units.data());
    // This comes before the guard is looked at: after a range error the exception is the answer,
    // and the buffer is of no interest.
    if (env->ExceptionCheck())
        return nullptr;
    if (units[count] != 0xFFFF)
        return nullptr;  // wrote past the count
    std::vector<jchar> framed;
    jint length = frame.get_string_length(s);
    // Only the last digit of the whole string's length is put in front. "hello" with start 1 and
    // count 3 gives "5|ell"; a string of 12 characters would begin with "2|".
    framed.push_back('0' + static_cast<jchar>(length % 10));
    framed.push_back('|');
    // Copies count units, which leaves the guard out.
    framed.insert(framed.end(), units.begin(), units.begin() + count);
    return frame.new_string(framed.data(), static_cast<jint>(framed.size()));
}

JNIEXPORT void JNICALL Java_nuvtest_AccessProbe_notifyAllOf(JNIEnv* env, jclass probe, jobject lock)
{
    java_object frame(env, nullptr, probe);
    // Java lets only the owner of a monitor notify its waiters; otherwise it throws
    // IllegalMonitorStateException. The lock is therefore entered first and left afterwards, one
    // leave for one enter.
    frame.monitor(lock, true);
    frame.notify_all(lock);
    frame.monitor(lock, false);
}

// Reverses the elements 1 .. length-2 of an array through the region
// operations of its type code.
JNIEXPORT void JNICALL Java_nuvtest_AccessProbe_reverseInside(JNIEnv* env, jclass probe, jarray array,
                                                             jstring type)
{
    java_object frame(env, nullptr, probe);
    // n counts the inner elements. The first and last stay in place, which shows that the region
    // calls keep to their start and length. {10, 20, 30, 40, 50} has n = 3 and becomes {10, 40,
    // 30, 20, 50}; an array of two or fewer has nothing inside.
    jint n = frame.get_array_length(array) - 2;
    if (n <= 0)
        return;
    // Eight bytes is the size of the widest elements, long and double, so one buffer serves all
    // the primitive types.
    std::vector<char> buffer(static_cast<size_t>(n) * 8);
    // The element type comes from the pointer, and get and set are member pointers that must
    // belong to that same type. Both calls use start 1 and length n, while the buffer itself is
    // indexed from 0.
    auto reverse = [&](auto* items, auto get, auto set) {
        (frame.*get)(array, 1, n, items);
        // The indexes move towards each other and stop when they meet, so with an odd n the middle
        // element stays where it is.
        for (jint i = 0, j = n - 1; i < j; ++i, --j)
            std::swap(items[i], items[j]);
        (frame.*set)(array, 1, n, items);
    };
    void* b = buffer.data();
    // Only the first character of the type counts, so a full descriptor beginning with L works as
    // well as the bare letter.
    switch (utf(env, type)[0]) {
    case 'Z': reverse(static_cast<jboolean*>(b), &java_object::get_boolean_array_region, &java_object::set_boolean_array_region); break;
    case 'B': reverse(static_cast<jbyte*>(b), &java_object::get_byte_array_region, &java_object::set_byte_array_region); break;
    case 'C': reverse(static_cast<jchar*>(b), &java_object::get_char_array_region, &java_object::set_char_array_region); break;
    case 'S': reverse(static_cast<jshort*>(b), &java_object::get_short_array_region, &java_object::set_short_array_region); break;
    case 'I': reverse(static_cast<jint*>(b), &java_object::get_int_array_region, &java_object::set_int_array_region); break;
    case 'J': reverse(static_cast<jlong*>(b), &java_object::get_long_array_region, &java_object::set_long_array_region); break;
    case 'F': reverse(static_cast<jfloat*>(b), &java_object::get_float_array_region, &java_object::set_float_array_region); break;
    case 'D': reverse(static_cast<jdouble*>(b), &java_object::get_double_array_region, &java_object::set_double_array_region); break;
    case 'L': {
        // Object arrays have no region calls, so the elements go one by one. All are read before
        // the first is written; otherwise the second half would be filled from elements already
        // replaced.
        std::vector<jobject> items;
        for (jint i = 1; i <= n; ++i)
            items.push_back(frame.get_object_array_element(array, i));
        // Array index i runs from 1 and items from 0. With n = 3, index 1 gets items[2], which was
        // at index 3.
        for (jint i = 1; i <= n; ++i)
            frame.set_object_array_element(array, i, items[static_cast<size_t>(n - i)]);
        break;
    }
    default: break;
    }
}

JNIEXPORT jboolean JNICALL Java_nuvtest_AccessProbe_sameObject(JNIEnv* env, jclass probe, jobject a,
                                                             jobject b)
{
    java_object frame(env, nullptr, probe);
    // JNI may hand out different references for one object, so a plain comparison of a and b would
    // not answer the question.
    return frame.is_same_object(a, b) ? JNI_TRUE : JNI_FALSE;
}

}
