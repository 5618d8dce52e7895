// Guards against answers that arrive late: every request takes a ticket, and only the answer
// to the newest ticket may change what the screen shows.
export class RequestGate {
  private last = 0;

  next(): number {
    return ++this.last;
  }

  // Invalidates every ticket handed out so far.
  cancel(): void {
    this.last++;
  }

  isCurrent(ticket: number): boolean {
    return ticket === this.last;
  }
}
