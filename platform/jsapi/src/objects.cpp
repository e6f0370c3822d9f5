/*
 * objects.cpp -- properties and elements: define, get, set, has, delete,
 * attributes (per object), property tables, and arrays.
 *
 *     jsval v;
 *     JS_GetProperty(cx, obj, "name", &v);    // v lives until the bracket closes
 *
 * Every call enters the realm of the object it works on.  Names are read one
 * byte per character, as 1.8.5 read them; the key of each name is made once
 * and kept in the engine's name table.
 */
#include "layer.h"

#include <string>

namespace js185 {

namespace {

unsigned attrs_102(unsigned attrs)
{
    unsigned a = 0;
    if (attrs & kPropEnumerate)
        a |= JSPROP_ENUMERATE;
    if (attrs & kPropReadonly)
        a |= JSPROP_READONLY;
    if (attrs & kPropPermanent)
        a |= JSPROP_PERMANENT;
    return a;
}

/* A property with 1.8.5 ops is an accessor pair sharing one cell: a small
 * object holding the getter op, the setter op, the id the ops receive (an
 * int value for a tiny id, else the name) and the property's value slot
 * (1.8.5 kept a slot unless JSPROP_SHARED). */
enum CellSlot : uint32_t { kCellGetter, kCellSetter, kCellId, kCellValue, kCellShared, kCellSlots };
const ::JSClass kCellClass = {"js185 property cell",
                              JSCLASS_HAS_RESERVED_SLOTS(kCellSlots),
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};

/* The id a cell's ops receive, in 1.8.5's bits. */
bool cell_id(::JSContext *cx, ::JSObject *cell, jsid *out)
{
    JS::RootedValue idv(cx, JS::GetReservedSlot(cell, kCellId));
    if (idv.isInt32()) {
        *out = INT_TO_JSID(idv.toInt32());
        return true;
    }
    JS::RootedId id(cx);
    if (!JS_ValueToId(cx, idv, &id))
        return false;
    *out = I(id);
    return true;
}

template <typename Op>
Op cell_op(::JSObject *cell, CellSlot which)
{
    JS::Value v = JS::GetReservedSlot(cell, which);
    return v.isUndefined() ? nullptr : reinterpret_cast<Op>(v.toPrivate());
}

/* The getter: the op sees the slot's value and what it leaves is stored. */
bool accessor_get(::JSContext *cx, unsigned argc, JS::Value *vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JS::RootedObject cell(cx, &js::GetFunctionNativeReserved(&args.callee(), 0).toObject());
    bool shared = JS::GetReservedSlot(cell, kCellShared).isTrue();
    JS::RootedValue slot(cx, JS::GetReservedSlot(cell, kCellValue));
    JSPropertyOp op = cell_op<JSPropertyOp>(cell, kCellGetter);
    if (op) {
        JS::RootedObject self(cx);
        if (!args.computeThis(cx, &self))
            return false;
        jsid id = 0;
        if (!cell_id(cx, cell, &id) || !run_get_op(cx, op, self, id, &slot))
            return false;
        if (!shared)
            JS::SetReservedSlot(cell, kCellValue, slot);
    }
    args.rval().set(slot);
    return true;
}

/* The setter: the op sees the assigned value and what it leaves is stored. */
bool accessor_set(::JSContext *cx, unsigned argc, JS::Value *vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JS::RootedObject cell(cx, &js::GetFunctionNativeReserved(&args.callee(), 0).toObject());
    JS::RootedValue slot(cx, args.get(0));
    JSStrictPropertyOp op = cell_op<JSStrictPropertyOp>(cell, kCellSetter);
    if (op) {
        JS::RootedObject self(cx);
        if (!args.computeThis(cx, &self))
            return false;
        jsid id = 0;
        if (!cell_id(cx, cell, &id) || !run_set_op(cx, op, self, id, &slot))
            return false;
    }
    if (!JS::GetReservedSlot(cell, kCellShared).isTrue())
        JS::SetReservedSlot(cell, kCellValue, slot);
    args.rval().setUndefined();
    return true;
}

/* Defines id on obj as an accessor pair over a new cell holding the ops, the
 * id they receive and the initial value; a read-only property gets no setter. */
bool define_with_cell(::JSContext *cx, JS::HandleObject obj, JS::HandleId id, JS::HandleValue value,
                      JSPropertyOp getter, JSStrictPropertyOp setter, unsigned attrs,
                      const int32_t *tinyid)
{
    JS::RootedValue idv(cx);
    if (tinyid)
        idv.setInt32(*tinyid);
    else if (!JS_IdToValue(cx, id, &idv))
        return false;
    JS::RootedObject cell(cx, JS_NewObjectWithGivenProto(cx, &kCellClass, nullptr));
    if (!cell)
        return false;
    if (getter)
        JS::SetReservedSlot(cell, kCellGetter, JS::PrivateValue(reinterpret_cast<void *>(getter)));
    if (setter)
        JS::SetReservedSlot(cell, kCellSetter, JS::PrivateValue(reinterpret_cast<void *>(setter)));
    JS::SetReservedSlot(cell, kCellId, idv);
    // A shared property has no slot: its ops always see undefined.
    if (attrs & kPropShared)
        JS::SetReservedSlot(cell, kCellShared, JS::TrueValue());
    else
        JS::SetReservedSlot(cell, kCellValue, value);
    JS::RootedValue cellv(cx, JS::ObjectValue(*cell));
    JS::RootedObject g(cx), s(cx);
    ::JSFunction *gf = js::NewFunctionWithReserved(cx, accessor_get, 0, 0, nullptr);
    if (!gf)
        return false;
    g = ::JS_GetFunctionObject(gf);
    js::SetFunctionNativeReserved(g, 0, cellv);
    if (!(attrs & kPropReadonly)) {
        ::JSFunction *sf = js::NewFunctionWithReserved(cx, accessor_set, 1, 0, nullptr);
        if (!sf)
            return false;
        s = ::JS_GetFunctionObject(sf);
        js::SetFunctionNativeReserved(s, 0, cellv);
    }
    return JS_DefinePropertyById(cx, obj, id, g, s, attrs_102(attrs) & ~JSPROP_READONLY);
}

} // namespace

/* Defines one property with 1.8.5's meaning of getter, setter and attrs.  A
 * null op is the class's hook of obj (a stub for classes without hooks), as
 * 1.8.5 defaulted it; a property whose ops are both its class's hooks is a
 * plain data property, on which the instance's traps run the hooks (with
 * its tiny id, which the class record keeps, when obj is a prototype and the
 * key is kept); one with any other op keeps its ops and value in a cell.
 * tinyid (null: none) is what the ops receive instead of the name. */
bool define_one(::JSContext *cx, JS::HandleObject obj, JS::HandleId id, JS::HandleValue value,
                JSPropertyOp getter, JSStrictPropertyOp setter, unsigned attrs,
                const int32_t *tinyid)
{
    unsigned a = attrs_102(attrs);
    if (attrs & (kPropGetter | kPropSetter)) {
        // The getter and setter are function objects.
        JS::RootedObject g(cx, (attrs & kPropGetter) ? reinterpret_cast<::JSObject *>(getter)
                                                     : nullptr);
        JS::RootedObject s(cx, (attrs & kPropSetter) ? reinterpret_cast<::JSObject *>(setter)
                                                     : nullptr);
        return JS_DefinePropertyById(cx, obj, id, g, s, a & ~JSPROP_READONLY);
    }
    ClassInfo *info = info_of(obj);
    js185::JSClass *hooked = info && info->hooks ? info->clasp : nullptr;
    if (hooked) {
        if (!getter)
            getter = hooked->getProperty;
        if (!setter)
            setter = hooked->setProperty;
        if (getter == hooked->getProperty && setter == hooked->setProperty) {
            if (!JS_DefinePropertyById(cx, obj, id, value, a))
                return false;
            // Instances are proxies; their own properties run the hooks by name.
            if (tinyid && !js::IsProxy(obj))
                info->tiny_ids.add(id, *tinyid, attrs & kPropShared);
            return true;
        }
    }
    if (getter == JS_PropertyStub)
        getter = nullptr;
    if (setter == JS_StrictPropertyStub)
        setter = nullptr;
    if (!hooked && !getter && !setter)
        return JS_DefinePropertyById(cx, obj, id, value, a);
    return define_with_cell(cx, obj, id, value, getter, setter, attrs, tinyid);
}

namespace {

struct Target {
    ::JSContext *cx;
    JS::RootedObject obj;
    JS::RootedId id;
    Target(::JSContext *c, ::JSObject *o) : cx(c), obj(c, o), id(c) {}
};

} // namespace

void NameTable::place(const Slot &slot)
{
    size_t mask = slots_.size() - 1;
    size_t i = slot.hash & mask;
    while (slots_[i].text)
        i = (i + 1) & mask;
    slots_[i] = slot;
}

void NameTable::add(const Name &name, JS::PropertyKey key)
{
    if (!has_room_for(name) || find(name))
        return;
    if ((count_ + 1) * 2 > slots_.size()) {
        std::vector<Slot> old(slots_.size() ? slots_.size() * 2 : 64);
        old.swap(slots_); // slots_ is the new, empty table
        for (const Slot &s : old)
            if (s.text)
                place(s);
    }
    const std::string &text = texts_.emplace_back(name.text, name.length);
    place(Slot{text.c_str(), (uint32_t)name.length, name.hash, key});
    count_++;
}

void NameTable::note_at(const char *text, const Name &name)
{
    if (const Slot *s = find_slot(name))
        recent_[recent_index(text)] = Recent{text, s->text, s->length, s->key};
}

void NameTable::clear()
{
    slots_.clear();
    texts_.clear();
    count_ = 0;
    for (Recent &r : recent_)
        r = Recent{};
}

bool name_to_id(::JSContext *cx, const char *name, JS::MutableHandleId id)
{
    if (!name)
        return false;
    NameTable &names = engine()->names;
    if (const JS::PropertyKey *key = names.find_at(name)) {
        id.set(*key);
        return true;
    }
    NameTable::Name measured = NameTable::measure(name);
    if (const JS::PropertyKey *key = names.find(measured)) {
        id.set(*key);
        names.note_at(name, measured);
        return true;
    }
    // A UTF-8 name beyond ASCII is decoded on every call (its decoding may
    // fault, which 1.8.5 reported each time); the table keeps none.
    if (cstrings_utf8() && !all_ascii(name, measured.length)) {
        Engine *e = engine();
        JSContext *rec = e->running ? e->running : record_for(nullptr);
        JS::RootedString atom(cx, atomize_cstring(cx, rec, name, measured.length, false));
        return atom && JS_StringToId(cx, atom, id);
    }
    if (!names.has_room_for(measured)) {
        JS::RootedString atom(cx, JS_AtomizeStringN(cx, name, measured.length));
        return atom && JS_StringToId(cx, atom, id);
    }
    JS::RootedString atom(cx, JS_AtomizeAndPinStringN(cx, name, measured.length));
    if (!atom || !JS_StringToId(cx, atom, id))
        return false;
    names.add(measured, id.get());
    names.note_at(name, measured);
    return true;
}

/* Every entry's ops receive INT_TO_JSID(tinyid), as in 1.8.5.  The class
 * record keeps the tiny ids by key, so each entry's key must live as long
 * as the runtime: an int, a key of the name table, or else a name atom
 * pinned here (a table's few names can afford it, whatever the name
 * table holds by then). */
bool define_property_specs(::JSContext *cx, JS::HandleObject obj, JSPropertySpec *ps)
{
    for (; ps && ps->name; ps++) {
        JS::RootedId id(cx);
        if (!name_to_id(cx, ps->name, &id))
            return false;
        if (!id.isInt() && !engine()->names.find(NameTable::measure(ps->name))) {
            JS::RootedString atom(cx, atomize_cstring(cx, record_for(nullptr), ps->name,
                                                      std::strlen(ps->name), true));
            if (!atom || !JS_StringToId(cx, atom, &id))
                return false;
        }
        const int32_t tiny = ps->tinyid;
        if (!define_one(cx, obj, id, JS::UndefinedHandleValue, ps->getter, ps->setter, ps->flags,
                        &tiny))
            return false;
    }
    return true;
}

/* ---- the 1.8.5 calls ------------------------------------------------------------ */

JSBool JS_DefineProperty(JSContext *cx, JSObject *obj, const char *name, jsval value,
                         JSPropertyOp getter, JSStrictPropertyOp setter, uintN attrs)
{
    Engine *e = engine();
    if (!e || !obj || !may_allocate(e))
        return JS_FALSE;
    RealmEntry ar(e->cx, obj);
    Target t(e->cx, obj);
    if (!name_to_id(t.cx, name, &t.id))
        return JS_FALSE;
    JS::RootedValue v(t.cx, V(value));
    if (!define_one(t.cx, t.obj, t.id, v, getter, setter, attrs, nullptr)) {
        settle_failure(cx);
        return JS_FALSE;
    }
    return JS_TRUE;
}

JSBool JS_DefineProperties(JSContext *cx, JSObject *obj, JSPropertySpec *ps)
{
    Engine *e = engine();
    if (!e || !obj || !may_allocate(e))
        return JS_FALSE;
    RealmEntry ar(e->cx, obj);
    JS::RootedObject o(e->cx, obj);
    if (!define_property_specs(e->cx, o, ps)) {
        settle_failure(cx);
        return JS_FALSE;
    }
    return JS_TRUE;
}

JSObject *JS_DefineObject(JSContext *cx, JSObject *obj, const char *name, JSClass *clasp,
                          JSObject *proto, uintN attrs)
{
    Engine *e = engine();
    if (!e || !obj || !name)
        return nullptr;
    JS::RootedObject made(e->cx, JS_NewObject(cx, clasp, proto, obj));
    if (!made)
        return nullptr;
    RealmEntry ar(e->cx, obj);
    Target t(e->cx, obj);
    if (!name_to_id(t.cx, name, &t.id))
        return nullptr;
    JS::RootedValue v(t.cx, JS::ObjectValue(*made));
    if (!JS_DefinePropertyById(t.cx, t.obj, t.id, v, attrs_102(attrs))) {
        settle_failure(cx);
        return nullptr;
    }
    return made;
}

JSBool JS_GetProperty(JSContext *cx, JSObject *obj, const char *name, jsval *vp)
{
    Engine *e = engine();
    if (!e || !obj || !vp || !may_allocate(e))
        return JS_FALSE;
    RealmEntry ar(e->cx, obj);
    Target t(e->cx, obj);
    JS::RootedValue v(t.cx);
    if (!name_to_id(t.cx, name, &t.id) || !get_property(t.cx, t.obj, t.id, &v)) {
        settle_failure(cx);
        return JS_FALSE;
    }
    hand_out(v);
    *vp = J(v);
    return JS_TRUE;
}

JSBool JS_SetProperty(JSContext *cx, JSObject *obj, const char *name, jsval *vp)
{
    Engine *e = engine();
    if (!e || !obj || !vp || !may_allocate(e))
        return JS_FALSE;
    RealmEntry ar(e->cx, obj);
    Target t(e->cx, obj);
    JS::RootedValue v(t.cx, V(*vp));
    if (!name_to_id(t.cx, name, &t.id) || !JS_SetPropertyById(t.cx, t.obj, t.id, v)) {
        settle_failure(cx);
        return JS_FALSE;
    }
    return JS_TRUE;
}

JSBool JS_HasProperty(JSContext *cx, JSObject *obj, const char *name, JSBool *foundp)
{
    Engine *e = engine();
    if (!e || !obj || !foundp || !may_allocate(e))
        return JS_FALSE;
    RealmEntry ar(e->cx, obj);
    Target t(e->cx, obj);
    bool found = false;
    if (!name_to_id(t.cx, name, &t.id) || !JS_HasPropertyById(t.cx, t.obj, t.id, &found)) {
        settle_failure(cx);
        return JS_FALSE;
    }
    *foundp = found ? JS_TRUE : JS_FALSE;
    return JS_TRUE;
}

JSBool JS_DeleteProperty(JSContext *cx, JSObject *obj, const char *name)
{
    Engine *e = engine();
    if (!e || !obj || !may_allocate(e))
        return JS_FALSE;
    RealmEntry ar(e->cx, obj);
    Target t(e->cx, obj);
    JS::ObjectOpResult result;
    if (!name_to_id(t.cx, name, &t.id) || !JS_DeletePropertyById(t.cx, t.obj, t.id, result)) {
        settle_failure(cx);
        return JS_FALSE;
    }
    // As in 1.8.5's sloppy mode, refusing to delete a permanent property is no error.
    return JS_TRUE;
}

JSBool JS_GetPropertyAttributes(JSContext *cx, JSObject *obj, const char *name, uintN *attrsp,
                                JSBool *foundp)
{
    Engine *e = engine();
    if (!e || !obj || !attrsp || !foundp || !may_allocate(e))
        return JS_FALSE;
    RealmEntry ar(e->cx, obj);
    Target t(e->cx, obj);
    JS::Rooted<mozilla::Maybe<JS::PropertyDescriptor>> desc(t.cx);
    JS::RootedObject holder(t.cx);
    if (!name_to_id(t.cx, name, &t.id) ||
        !JS_GetPropertyDescriptorById(t.cx, t.obj, t.id, &desc, &holder)) {
        settle_failure(cx);
        return JS_FALSE;
    }
    *foundp = desc.isSome() ? JS_TRUE : JS_FALSE;
    *attrsp = 0;
    if (desc.isSome()) {
        if (desc->enumerable())
            *attrsp |= kPropEnumerate;
        if (!desc->configurable())
            *attrsp |= kPropPermanent;
        if (desc->isDataDescriptor() && !desc->writable())
            *attrsp |= kPropReadonly;
    }
    return JS_TRUE;
}

/* Changes obj's own property; an inherited one is first copied onto obj with
 * its value, so only obj is affected.  A non-configurable property keeps
 * its enumerability and cannot become writable again. */
JSBool JS_SetPropertyAttributes(JSContext *cx, JSObject *obj, const char *name, uintN attrs,
                                JSBool *foundp)
{
    Engine *e = engine();
    if (!e || !obj || !foundp || !may_allocate(e))
        return JS_FALSE;
    RealmEntry ar(e->cx, obj);
    Target t(e->cx, obj);
    *foundp = JS_FALSE;
    if (!name_to_id(t.cx, name, &t.id))
        return JS_FALSE;
    JS::Rooted<mozilla::Maybe<JS::PropertyDescriptor>> desc(t.cx);
    JS::RootedObject holder(t.cx);
    if (!JS_GetPropertyDescriptorById(t.cx, t.obj, t.id, &desc, &holder)) {
        settle_failure(cx);
        return JS_FALSE;
    }
    if (desc.isNothing())
        return JS_TRUE;
    *foundp = JS_TRUE;
    bool own = holder == t.obj;
    if (!own && js::IsProxy(t.obj))
        own = holder == js::GetProxyTargetObject(t.obj);
    bool enumerable = attrs & kPropEnumerate;
    bool writable = !(attrs & kPropReadonly);
    bool configurable = !(attrs & kPropPermanent);
    if (own && !desc->configurable()) {
        enumerable = desc->enumerable();
        configurable = false;
        if (desc->isDataDescriptor())
            writable = writable && desc->writable();
    }
    JS::Rooted<JS::PropertyDescriptor> next(t.cx);
    if (desc->isAccessorDescriptor()) {
        next = JS::PropertyDescriptor::Accessor(desc->getter(), desc->setter(),
                                                (enumerable ? JSPROP_ENUMERATE : 0) |
                                                    (configurable ? 0 : JSPROP_PERMANENT));
    } else {
        next = JS::PropertyDescriptor::Data(
            desc->value(), (enumerable ? JSPROP_ENUMERATE : 0) | (writable ? 0 : JSPROP_READONLY) |
                               (configurable ? 0 : JSPROP_PERMANENT));
    }
    JS::ObjectOpResult result;
    if (!JS_DefinePropertyById(t.cx, t.obj, t.id, next, result)) {
        settle_failure(cx);
        return JS_FALSE;
    }
    return result.ok() ? JS_TRUE : JS_FALSE;
}

/* ---- elements and arrays ---------------------------------------------------------------- */

namespace {

/* Runs op with the key of index: an index of 0 or more is an int key, which
 * holds no GC thing and needs no root, so it is handed over from where it
 * lies; a negative one names the property of its decimal text. */
template <class Op>
inline bool with_index_key(::JSContext *cx, jsint index, Op op)
{
    if (index >= 0) {
        const JS::PropertyKey key = JS::PropertyKey::Int(index);
        return op(JS::HandleId::fromMarkedLocation(&key));
    }
    JS::RootedId id(cx);
    return name_to_id(cx, std::to_string(index).c_str(), &id) && op(id);
}

} // namespace

JSBool JS_GetElement(JSContext *cx, JSObject *obj, jsint index, jsval *vp)
{
    Engine *e = engine();
    if (!e || !obj || !vp || !may_allocate(e))
        return JS_FALSE;
    RealmEntry ar(e->cx, obj);
    JS::RootedObject o(e->cx, obj);
    JS::RootedValue v(e->cx);
    if (!with_index_key(e->cx, index,
                        [&](JS::HandleId id) { return JS_GetPropertyById(e->cx, o, id, &v); })) {
        settle_failure(cx);
        return JS_FALSE;
    }
    hand_out(v);
    *vp = J(v);
    return JS_TRUE;
}

JSBool JS_SetElement(JSContext *cx, JSObject *obj, jsint index, jsval *vp)
{
    Engine *e = engine();
    if (!e || !obj || !vp || !may_allocate(e))
        return JS_FALSE;
    RealmEntry ar(e->cx, obj);
    JS::RootedObject o(e->cx, obj);
    JS::RootedValue v(e->cx, V(*vp));
    if (!with_index_key(e->cx, index,
                        [&](JS::HandleId id) { return JS_SetPropertyById(e->cx, o, id, v); })) {
        settle_failure(cx);
        return JS_FALSE;
    }
    return JS_TRUE;
}

JSObject *JS_NewArrayObject(JSContext *cx, jsint length, jsval *vector)
{
    Engine *e = engine();
    if (!e || length < 0 || !may_allocate(e))
        return nullptr;
    RealmEntry ar(e->cx, home_of(cx));
    if (!vector)
        return hand_out(JS::NewArrayObject(e->cx, (size_t)length));
    JS::RootedValueVector values(e->cx);
    if (!values.reserve((size_t)length))
        return nullptr;
    for (jsint i = 0; i < length; i++)
        values.infallibleAppend(V(vector[i]));
    return hand_out(JS::NewArrayObject(e->cx, values));
}

JSBool JS_IsArrayObject(JSContext *cx, JSObject *obj)
{
    Engine *e = engine();
    if (!e || !obj || !may_allocate(e))
        return JS_FALSE;
    // The class answers for all but proxies, without a call into the engine:
    // the module asks of every value it converts.
    if (JS::GetClass(obj) == e->array_class)
        return JS_TRUE;
    if (!js::IsProxy(obj))
        return JS_FALSE;
    RealmEntry ar(e->cx, obj);
    JS::RootedObject o(e->cx, obj);
    bool is = false;
    if (!JS::IsArrayObject(e->cx, o, &is)) {
        ::JS_ClearPendingException(e->cx);
        return JS_FALSE;
    }
    return is ? JS_TRUE : JS_FALSE;
}

JSBool JS_GetArrayLength(JSContext *cx, JSObject *obj, jsuint *lengthp)
{
    Engine *e = engine();
    if (!e || !obj || !lengthp || !may_allocate(e))
        return JS_FALSE;
    RealmEntry ar(e->cx, obj);
    JS::RootedObject o(e->cx, obj);
    uint32_t n = 0;
    if (!JS::GetArrayLength(e->cx, o, &n)) {
        settle_failure(cx);
        return JS_FALSE;
    }
    *lengthp = n;
    return JS_TRUE;
}

JSBool JS_SetArrayLength(JSContext *cx, JSObject *obj, jsuint length)
{
    Engine *e = engine();
    if (!e || !obj || !may_allocate(e))
        return JS_FALSE;
    RealmEntry ar(e->cx, obj);
    JS::RootedObject o(e->cx, obj);
    if (!JS::SetArrayLength(e->cx, o, length)) {
        settle_failure(cx);
        return JS_FALSE;
    }
    return JS_TRUE;
}

} // namespace js185
