// walk_children.js -- walks the default model from each root down, printing
// every object's path and type, and how many objects each child name holds.
//
//     zephost examples/walk_children.js

// Prints the object api points at, then everything below it.
function walk(api, depth) {
    var indent = new Array(depth + 1).join("    ");
    post(indent + api.unquotedpath + " (" + api.type + ")\n");
    api.children.forEach(function (name) {
        if (name === "")
            return;                         // an object without children lists one empty name
        post(indent + "  " + name + ": " + api.getcount(name) + "\n");
        var ids = api.get(name);            // ["id", 2, "id", 3]: one id per object
        for (var i = 1; i < ids.length; i += 2)
            walk(new VelaAPI("id", ids[i]), depth + 1);
    });
}

walk(new VelaAPI("garden"), 0);
walk(new VelaAPI("weather"), 0);
