<?php
session_start();

class Cart
{
    private array $items = [];

    public function add(string $sku, int $qty = 1): void
    {
        $this->items[$sku] = ($this->items[$sku] ?? 0) + $qty;
    }

    public function count(): int
    {
        return array_sum($this->items);
    }

    public function toArray(): array
    {
        return $this->items;
    }
}

$cart = $_SESSION['cart'] ?? new Cart();
if ($_SERVER['REQUEST_METHOD'] === 'POST' && !empty($_POST['sku'])) {
    $cart->add($_POST['sku'], (int) ($_POST['qty'] ?? 1));
    $_SESSION['cart'] = $cart;
    header('Location: /cart.php');
    exit;
}
?>
<ul>
<?php foreach ($cart->toArray() as $sku => $qty): ?>
    <li><?= htmlspecialchars($sku) ?> &times; <?= $qty ?></li>
<?php endforeach; ?>
</ul>
<p>Total items: <?php echo $cart->count(); ?></p>
<?php
$names = array_map('strtoupper', ['a', 'b']);
var_dump(in_array('A', $names, true));
printf("%s\n", json_encode(['ok' => true]));
