// Listeners to named kinds of news, told in the order they were added; adding
// one answers its removal, so whoever listens can stop without a handle on
// anything else.

export type Removal = () => void;

export class Listeners<Event extends string> {
  private readonly lists = new Map<Event, { listener: () => void }[]>();

  on(event: Event, listener: () => void): Removal {
    let list = this.lists.get(event);
    if (!list) {
      list = [];
      this.lists.set(event, list);
    }
    // An entry of its own: adding the same function twice needs two removals.
    const entry = { listener };
    list.push(entry);
    return () => {
      const current = this.lists.get(event);
      const at = current?.indexOf(entry) ?? -1;
      if (current && at >= 0) current.splice(at, 1);
    };
  }

  /** A listener added or removed while these run takes effect from the next time. */
  emit(event: Event): void {
    const list = this.lists.get(event);
    if (!list) return;
    for (const { listener } of [...list]) listener();
  }
}
