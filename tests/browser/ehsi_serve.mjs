// `ehsi serve` as a child process on a port of its own, for the scripts that drive the bench page
// (the browser test, the page benchmark, the soak): started, its address read from what it prints.
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";

// Starts `EHSI serve ARGS...` and resolves, once it listens, to { server, url, port }; rejects with
// what it printed when it ends first.
export function startServer(ehsi, args) {
  return new Promise((resolve, reject) => {
    const server = spawn(ehsi, ["serve", ...args], { stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    server.stdout.on("data", (data) => {
      out += data;
      const found = out.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (found) resolve({ server, url: found[0], port: Number(found[1]) });
    });
    server.on("exit", (code) => reject(new Error(`ehsi serve ended (${code}): ${out}`)));
  });
}

// A process's resident memory, in MB.
export function residentMb(pid) {
  const line = readFileSync(`/proc/${pid}/status`, "utf8").split("\n").find((l) => l.startsWith("VmRSS"));
  return Number(line.split(/\s+/)[1]) / 1024;
}
