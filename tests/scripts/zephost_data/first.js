// The first --script of zephost_scripts.js: leaves a global behind and an
// observer that the later scripts' host.set calls reach.
var left_by_first = "first";
post("first " + JSON.stringify(jsarguments) + "\n");
var watcher = new VelaAPI(function (v) {
    post("first heard " + JSON.stringify(v) + "\n");
}, "lamp");
watcher.property = "level";
